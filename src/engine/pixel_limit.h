#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/error.h"

namespace orvex {

// The most pixels a source may have unless the user says otherwise. A compressed file of
// a few hundred kilobytes can claim billions of pixels, and the job's memory and time
// grow with them; no photograph comes near this (the largest camera sensors give about
// 200 million pixels, 16320 x 12240), so only what was made to take a machine is refused.
inline constexpr std::int64_t kDefaultMostPixels = 200'000'000;

// How the user of one front end changes the limit, in that front end's own words; every
// refusal ends "Give <raise> to raise the limit, or <lift> to lift it."
struct PixelLimitControl {
  std::string raise = "--max-pixels N";
  std::string lift = "--max-pixels none";
};

struct PixelLimit {
  std::optional<std::int64_t> most = kDefaultMostPixels;  // none: any size
  PixelLimitControl control;
};

// A source refused for its size alone: an orvex::Error that a front end can tell from a
// file it could not read (the Python module raises ValueError for it).
class PixelLimitExceeded : public Error {
 public:
  using Error::Error;
};

// Throws PixelLimitExceeded naming `file_name`, its size and the limit, and how
// `limit.control` raises it, when width x height exceeds the limit: to be called with the
// header's size, before any pixel is decoded.
void RequirePixelLimit(const std::string& file_name, int width, int height, const PixelLimit& limit);

// "200 million", "12.5 million" or, below a million, the number itself: how a count of
// pixels reads in messages and help.
std::string PixelCountText(std::int64_t pixels);

}  // namespace orvex
