#pragma once

#include <pybind11/pybind11.h>

#include "appearance/visual_appearance.h"
#include "engine/job_parameters.h"
#include "engine/pixel_limit.h"

namespace orvex::python {

// The settings of enhance() and enhance_file() as Python passes them, each still the
// object the caller gave.
struct SettingArguments {
  pybind11::object subsample;  // None: the full image
  pybind11::object shape;
  pybind11::object slope;
  pybind11::object scaling;
  pybind11::object alfa;
  pybind11::object keep_gray;
  pybind11::object engine;
  pybind11::object threads;
  pybind11::object max_pixels;  // None: any size
};

// What a job and its run take from them.
struct JobSettings {
  JobParameters parameters;
  AppearanceEngine engine = AppearanceEngine::Auto;
  int threads = 0;
  // Said in the module's words when a picture is refused: max_pixels=N, max_pixels=None.
  PixelLimit pixel_limit;
};

// The settings checked by the rules the command line checks its options by
// (engine/job_parameters.h): a value of the wrong type is a TypeError saying what is
// taken, a value its rule refuses a ValueError naming the argument, with the rule's own
// words ("slope: the slope must be greater than 0 (it is -1)").
JobSettings ReadJobSettings(const SettingArguments& arguments);

// The result format of enhance_file(): "same" or a word of --format.
ResultFormat ReadResultFormat(const pybind11::object& format);
// A whole number from 1 to 100.
double ReadQuality(const pybind11::object& quality);

// A callable or None; a TypeError otherwise.
void RequireProgressCallable(const pybind11::object& progress);

}  // namespace orvex::python
