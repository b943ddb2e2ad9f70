#pragma once

namespace orvex {

// How the C library's allocator treats what large allocations free. By default a block
// of more than a few megabytes goes back to the system when freed, each thread allocates
// from a heap of its own, and the next job's blocks come from the system again,
// zero-filled a 4 KB page at a time: the decoder's buffers, and (when the JPEG encoder
// still fitted its Huffman tables to each photo) the encoder's coefficients of a
// 12-megapixel photo, 72 MB. Six such photos in one run took 86,000 page faults that way,
// 28,000 with what follows, and about 7 % more CPU time.
//
// A process that runs many jobs keeps what is freed for the jobs after it, in one heap;
// up to 32 MB a block (the allocator's own bound). Once at the start, before any thread.
void KeepFreedMemory();

// Gives back to the system what the allocator holds free, so that the memory available to
// the next job is what the jobs before left, not what they once held.
void ReturnFreedMemory();

}  // namespace orvex
