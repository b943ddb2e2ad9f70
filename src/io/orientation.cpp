#include "io/orientation.h"

namespace orvex {

Orientation::Point Orientation::Upright(int x, int y, int stored_width, int stored_height) const {
  const int last_x = stored_width - 1;
  const int last_y = stored_height - 1;
  switch (tag_) {
    case 2: return {last_x - x, y};
    case 3: return {last_x - x, last_y - y};
    case 4: return {x, last_y - y};
    // The stored first row is the upright left column, its first column the top row.
    case 5: return {y, x};
    // First row on the right, first column at the top.
    case 6: return {last_y - y, x};
    // First row on the right, first column at the bottom.
    case 7: return {last_y - y, last_x - x};
    // First row on the left, first column at the bottom.
    case 8: return {y, last_x - x};
    default: return {x, y};
  }
}

}  // namespace orvex
