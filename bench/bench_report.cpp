/*
 * Holds the plumbing the benchmarks share: reading options and lists, the median, the load average
 * and the error exit. OptionReader walks argv with one cursor, so Next must succeed before name or
 * Value means anything.
 */
#include "bench_report.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/error.h"

namespace orvex::bench {

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  // An item that is not a number makes stoi throw, which RunReportingErrors reports; empty text
  // gives an empty list.
  for (std::string item; std::getline(in, item, ',');) sizes.push_back(std::stoi(item));
  return sizes;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

bool OptionReader::Next() {
  if (next_ >= argc_) return false;
  name_ = argv_[next_++];
  return true;
}

std::string OptionReader::Value() {
  if (next_ >= argc_) throw Error(name_ + " needs a value");
  // Moves the shared cursor on, so Next does not take the value for an option.
  return argv_[next_++];
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int RunReportingErrors(const char* program, int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << '\n';
    return 1;
  }
}

}  // namespace orvex::bench
