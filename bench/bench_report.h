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

// A benchmark's main: runs `run`, and turns anything it throws into a line on standard
// error under the program's name and exit status 1.
int RunReportingErrors(const char* program, int (*run)(int, char**), int argc, char** argv);

}  // namespace orvex::bench
