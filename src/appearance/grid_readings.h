#pragma once

#include <algorithm>
#include <functional>
#include <span>

#include "planes/plane_set.h"

namespace orvex {

// Where a grid pass hands a channel's appearance, which it never holds whole: pixel
// column x's values (the picture's height of them), from any of the pass's threads, each
// column once, in no set order. The values are the sink's for the call only.
using AppearanceColumnSink = std::function<void(int x, std::span<const float> column)>;

// How a grid pass hands over each channel's appearance: sliced `count` times, each slice
// handing every column to a sink of its own, asked for once the slice before is whole,
// so that what one slice finds can steer the next.
struct GridReadings {
  int count = 1;
  std::function<AppearanceColumnSink(int channel, int reading)> sink;
};

// A sink that writes each column into `plane`.
inline AppearanceColumnSink IntoPlane(Plane<float>& plane) {
  return [&plane](int x, std::span<const float> column) { std::copy(column.begin(), column.end(), plane.column(x)); };
}

}  // namespace orvex
