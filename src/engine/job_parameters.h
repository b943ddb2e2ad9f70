#pragma once

#include <string>

#include "engine/image_job.h"

namespace orvex {

// A job's parameters as a user sets them, before they are coded into an ImageJob: what
// the window's controls and the command line's options hold between the images they are
// applied to. The defaults are the window's initial settings and the command line's
// defaults alike. A new parameter goes here, into MakeImageJob and the rules below, into
// the result name, and into the two front ends' controls.
struct JobParameters {
  SubsetMode subset = SubsetMode::FullImage;
  double factor = 8;  // used by a sub-sampled job, kept while the full image is chosen
  Shape shape = Shape::Slope;
  double slope = 5;  // used by Slope
  Scaling scaling = Scaling::WPGW;
  double alfa = 0.01;
  bool keep_gray = false;
  ResultFormat format{};  // the source's own
  double quality = kDefaultQuality;  // a whole number
};

// The job for `file` under `parameters`: the factor truncated toward zero (0 for the full
// image), the slope stored as its inverse (0 for Sign), Alfa rounded to float, the
// quality as the whole number it is.
ImageJob MakeImageJob(const std::string& file, const JobParameters& parameters);

// The rules a parameter must meet for a job to be processed, shared by the window (when a
// job is added), the command line (when an option is read) and the batch run (before each
// image). Each returns what is wrong with the number, or an empty string when it can be
// used.
std::string SubFactorProblem(double factor);
std::string SlopeProblem(double slope);
std::string AlfaProblem(double alfa);
std::string QualityProblem(double quality);
// The worker threads a run is given (BatchSettings::threads), 0 for every core.
std::string ThreadCountProblem(double threads);

// Throws orvex::Error naming the file and the parameter that cannot be processed.
void ValidateJob(const ImageJob& job);

}  // namespace orvex
