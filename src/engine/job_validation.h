#pragma once

#include <string>

#include "engine/image_job.h"

namespace orvex {

// The rules a job must meet to be processed, shared by the window (when a job is added),
// the command line (when an option is read) and the batch run (before each image). Each
// returns what is wrong with the number, or an empty string when it can be used.
std::string SubFactorProblem(double factor);
std::string SlopeProblem(double slope);
std::string AlfaProblem(double alfa);

// Throws orvex::Error naming the file and the parameter that cannot be processed.
void ValidateJob(const ImageJob& job);

}  // namespace orvex
