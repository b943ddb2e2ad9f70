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

// Options apply to the images named after them, as the window's controls apply to the
// images added after them. Numbers use '.' whatever the locale. Throws UsageError
// naming the option at fault.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();

}  // namespace orvex::cli
