#pragma once

#include <cstdint>
#include <string>

#include "appearance/level_tables.h"
#include "engine/result_format.h"
#include "scaling/tone_scaling.h"

namespace orvex {

enum class SubsetMode : std::int32_t { FullImage = 0, Subsampled = 1 };

inline constexpr std::int32_t kDefaultQuality = 95;

// One row of the job list: a source picture and the parameters it is processed with.
// A row that was never used holds an empty name, zeros and false, and the result format
// and quality of the defaults.
struct ImageJob {
  std::string FileName;  // UTF-8
  orvex::SubsetMode SubsetMode = orvex::SubsetMode::FullImage;
  std::int32_t SubFactor = 0;  // block size of a sub-sampled job; 0 for a full-image job
  orvex::Shape Shape = orvex::Shape::Sign;
  float InverseSlope = 0.0f;  // 1 / slope; 0 stands for the infinite slope of Sign
  orvex::Scaling Scaling = orvex::Scaling::Linear;
  std::int32_t DistanceKind = 0;
  float Alfa = 0.0f;
  bool KeepOriginalGray = false;
  orvex::ResultFormat ResultFormat{};  // the source's own unless chosen
  std::int32_t Quality = kDefaultQuality;  // of a JPEG or WebP result, 1..100

  friend bool operator==(const ImageJob&, const ImageJob&) = default;
};

// The float a typed slope is stored as: 1 divided by the number, in extended precision,
// rounded to float.
inline float InverseSlopeFromSlope(double slope) {
  return static_cast<float>(1.0L / static_cast<long double>(slope));
}

}  // namespace orvex
