#pragma once

#include "planes/plane_set.h"
#include "support/cancellation.h"

namespace orvex {

// Block averaging by `factor` (at least 1; not checked). Every factor x factor block of
// `source`, clipped at the right and bottom edges, becomes one cell of `destination`:
// per channel, the block's pixels summed with truncation toward zero after each addition
// and divided by their count in integer division (levels 1, 2, 2, 2 give 1). Cell
// (bx, by) is written for every block, partial ones included, so `destination` needs
// ceil(width / factor) x ceil(height / factor) cells; later stages use only the
// floor(width / factor) x floor(height / factor) whole blocks.
//
// Every pixel of `source` is copied bit for bit into `original` (full size) as it is
// read. `destination` may be `source` itself: a cell is only written once the block it
// overwrites has been read and copied.
//
// The channels are averaged in parallel on `threads` worker threads (0: one per core);
// given `cancel`, they stop within milliseconds of its cancellation, `destination` unfinished.
void SubsampleImage(const FloatPlaneSet& source, FloatPlaneSet& destination, int width,
                    int height, int factor, FloatPlaneSet& original, int threads = 1,
                    const CancellationToken* cancel = nullptr);

// The same for a picture held as levels, whose full-size copy is `source` itself: the
// cells (the same values as above) go to a `destination` of their own, of at least
// ceil(width / factor) x ceil(height / factor) cells.
void SubsampleLevels(const LevelPlaneSet& source, FloatPlaneSet& destination, int width, int height, int factor,
                     int threads = 1, const CancellationToken* cancel = nullptr);

}  // namespace orvex
