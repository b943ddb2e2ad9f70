#pragma once

#include <string>
#include <vector>

namespace orvex::bench {

// "64,128,256" -> {64, 128, 256}.
std::vector<int> ParseSizes(const std::string& text);

// The 1, 5 and 15 minute load averages, printed beside every table: on a shared machine
// they say how far the figures can be trusted.
std::string LoadAverage();

// The middle value (the upper one of an even count); `values` must not be empty.
double Median(std::vector<double> values);

// A benchmark's command line, one option at a time.
class OptionReader {
 public:
  OptionReader(int argc, char** argv) : argc_(argc), argv_(argv) {}
  // Moves to the next option; false after the last.
  bool Next();
  const std::string& name() const { return name_; }
  // The word after the option; throws orvex::Error naming the option when none follows.
  std::string Value();

 private:
  int argc_;
  char** argv_;
  int next_ = 1;
  std::string name_;
};

// A benchmark's main: runs `run`, and turns anything it throws into a line on standard
// error under the program's name and exit status 1.
int RunReportingErrors(const char* program, int (*run)(int, char**), int argc, char** argv);

}  // namespace orvex::bench
