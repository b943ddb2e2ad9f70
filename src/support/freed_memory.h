#pragma once

namespace orvex {

// How the C library's allocator treats what large allocations free. By default a block
// of more than a few megabytes goes back to the system when freed, each thread allocates
// from a heap of its own, and the next job's blocks come from the system again,
// zero-filled a 4 KB page at a time: the JPEG encoder's coefficients of a 12-megapixel
// photo (72 MB, kept whole to optimise its Huffman tables) and the decoder's buffers. Six
// such photos in one run took 86,000 page faults that way, 28,000 with what follows, and
// about 7 % more CPU time.
//
// A process that runs many jobs keeps what is freed for the jobs after it, in one heap;
// up to 32 MB a block (the allocator's own bound), which the encoder's coefficients of a
// component stay under up to about 16 megapixels. Once at the start, before any thread.
void KeepFreedMemory();

// Gives back to the system what the allocator holds free, so that the memory available to
// the next job is what the jobs before left, not what they once held.
void ReturnFreedMemory();

}  // namespace orvex
