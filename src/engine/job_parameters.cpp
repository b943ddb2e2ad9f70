/*
 * Codes a user's numbers into an ImageJob and holds the rules for them. The functions ending in
 * Problem judge the numbers as typed and return text; ValidateJob judges the coded job and throws.
 * MakeImageJob refuses nothing itself, so its numbers are checked before it or its job after it.
 */
#include "engine/job_parameters.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>

#include "support/error.h"

namespace orvex {
namespace {

// More workers than any machine it runs on has processors: a larger number is a mistake.
constexpr int kMostThreads = 4096;

// Six significant digits at most, without trailing zeros: 0.5 reads 0.5 and 1234567 reads
// 1.23457e+06.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

ImageJob MakeImageJob(const std::string& file, const JobParameters& parameters) {
  ImageJob job;
  job.FileName = file;
  job.SubsetMode = parameters.subset;
  // The factor must have passed SubFactorProblem when it is used here: converting a double that
  // does not fit in an int32 is undefined. 8.9 is stored as 8.
  job.SubFactor = parameters.subset == SubsetMode::Subsampled
                      ? static_cast<std::int32_t>(std::trunc(parameters.factor))
                      : 0;
  job.Shape = parameters.shape;
  // A slope of 5 is stored as 0.2.
  job.InverseSlope = parameters.shape == Shape::Slope ? InverseSlopeFromSlope(parameters.slope) : 0.0f;
  job.Scaling = parameters.scaling;
  job.DistanceKind = 0;
  job.Alfa = static_cast<float>(parameters.alfa);
  job.KeepOriginalGray = parameters.keep_gray;
  job.ResultFormat = parameters.format;
  // A quality that breaks the rule becomes 0, which ValidateJob refuses, so that no double out of
  // range is ever converted.
  job.Quality = QualityProblem(parameters.quality).empty() ? static_cast<std::int32_t>(parameters.quality) : 0;
  return job;
}

std::string SubFactorProblem(double factor) {
  if (!std::isfinite(factor)) return "the sub-sampling factor must be a number";
  // Judged after truncation, as MakeImageJob stores it: 1.9 passes as 1, while 0.9 becomes 0 and
  // is refused.
  if (std::trunc(factor) < 1)
    return "the sub-sampling factor must be at least 1 (it is " + Number(factor) + ")";
  if (std::trunc(factor) > std::numeric_limits<std::int32_t>::max())
    return "the sub-sampling factor is too large (" + Number(factor) + ")";
  return {};
}

std::string SlopeProblem(double slope) {
  if (!std::isfinite(slope)) return "the slope must be a finite number";
  if (slope <= 0) return "the slope must be greater than 0 (it is " + Number(slope) + ")";
  // Judged by the float the job will hold, whose range is narrower than a double's. A slope of
  // 1e-40 has the inverse 1e40, which is infinite as a float; a slope of 1e50 has 1e-50, which
  // rounds to 0, the value that stands for Sign.
  const float inverse = InverseSlopeFromSlope(slope);
  if (!std::isfinite(inverse)) return "the slope is too small (" + Number(slope) + ")";
  if (inverse == 0.0f) return "the slope is too large (" + Number(slope) + ")";
  return {};
}

std::string AlfaProblem(double alfa) {
  if (!std::isfinite(alfa)) return "Alfa must be a finite number";
  if (alfa < 0) return "Alfa must not be negative (it is " + Number(alfa) + ")";
  // The job stores a float, so a number such as 1e39, finite as a double, is refused here.
  if (!std::isfinite(static_cast<float>(alfa))) return "Alfa is too large (" + Number(alfa) + ")";
  return {};
}

std::string QualityProblem(double quality) {
  if (!std::isfinite(quality) || quality != std::trunc(quality) || quality < 1 || quality > 100)
    return "the quality must be a whole number from 1 to 100 (it is " + Number(quality) + ")";
  return {};
}

std::string ThreadCountProblem(double threads) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(threads >= 0 && threads <= kMostThreads) || threads != std::trunc(threads))
    return "give a whole number from 0 (every core) to " + std::to_string(kMostThreads);
  return {};
}

void ValidateJob(const ImageJob& job) {
  std::string problem;
  // Read as plain numbers, because an enum of this kind can hold a value that none of its names
  // stands for.
  const auto subset = static_cast<std::int32_t>(job.SubsetMode);
  const auto shape = static_cast<std::int32_t>(job.Shape);
  const auto scaling = static_cast<std::int32_t>(job.Scaling);
  if (subset != 0 && subset != 1) problem = "unknown subset mode " + std::to_string(subset);
  else if (shape != 0 && shape != 1) problem = "unknown shape " + std::to_string(shape);
  else if (scaling != 0 && scaling != 1) problem = "unknown scaling " + std::to_string(scaling);
  else if (job.DistanceKind != 0) problem = "unknown distance kind " + std::to_string(job.DistanceKind);
  else if (job.ResultFormat.chosen() && !CanWrite(*job.ResultFormat.chosen()))
    problem = "Orvex does not write " + std::string(PictureFormatName(*job.ResultFormat.chosen())) + " results";
  else if (!QualityProblem(job.Quality).empty()) problem = QualityProblem(job.Quality);
  else if (job.SubsetMode == SubsetMode::Subsampled && job.SubFactor < 1)
    problem = "the sub-sampling factor must be at least 1 (it is " + std::to_string(job.SubFactor) + ")";
  else if (job.Shape == Shape::Slope && !(std::isfinite(job.InverseSlope) && job.InverseSlope > 0))
    problem = "the slope must be a finite number greater than 0";
  else
    problem = AlfaProblem(job.Alfa);
  // The chain above stops at the first rule broken, so the message names one problem even when the
  // job has several.
  if (!problem.empty()) throw Error("Cannot process \"" + job.FileName + "\": " + problem);
}

}  // namespace orvex
