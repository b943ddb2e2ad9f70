#pragma once

#include <string>
#include <vector>

namespace orvex::testing {

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the built orvex-cli with `arguments` under the locale `locale` (LC_ALL) and
// collects its exit code and both output streams.
CliResult RunCli(const std::vector<std::string>& arguments, const std::string& locale = "C");

}  // namespace orvex::testing
