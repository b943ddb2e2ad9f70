#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"

namespace orvex::cli {

// A command line that cannot be run as given; the program exits with code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  std::vector<ImageJob> jobs;  // in the order the images were named
  AppearanceEngine engine = AppearanceEngine::Auto;
  int threads = 0;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Image options apply to the images named after them, as the window's controls apply to
// the images added after them; options of the whole run (--engine, --threads, --quiet)
// come before the first image. Numbers use '.' whatever the locale. Throws UsageError
// naming the argument at fault: an unknown option, a value out of range, a whole-run
// option after an image, or image options after the last image.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();

}  // namespace orvex::cli
