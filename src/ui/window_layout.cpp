/*
 * Places the controls that follow the window's size; a client area smaller than the design gets
 * the design's own rectangles, as the extras never go below zero.
 */
#include "ui/window_layout.h"

#include <algorithm>

namespace orvex::ui {

GrowingControls LayOutGrowingControls(QSize client) {
  const int extra_width = std::max(0, client.width() - kDesignClientSize.width());
  const int extra_height = std::max(0, client.height() - kDesignClientSize.height());
  const int grid_extra = extra_height / 2;
  // The log takes the odd pixel: 5 extra split into 2 and 3.
  const int log_extra = extra_height - grid_extra;
  return {
      QRect(16, 176, 1001 + extra_width, 25),
      QRect(88, 208, 929 + extra_width, 16),
      QRect(16, 232, 1001 + extra_width, 249 + grid_extra),
      QRect(16, 488 + grid_extra, 1001 + extra_width, 225 + log_extra),
      QRect(888 + extra_width, 144, 129, 25),
      QRect(688 + extra_width, 144, 192, 25),
  };
}

}  // namespace orvex::ui
