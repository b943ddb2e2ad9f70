/*
 * Turns hours, minutes and seconds into text after a locale's time pattern. The three public
 * functions reduce their input to those numbers and end in one shared formatter, which walks the
 * pattern run by run and appends to the output. A flag tells it whether the hours are a time of
 * day or a length of time, which decides on the 12-hour clock and the AM/PM marker.
 */
#include "engine/time_text.h"

#include <cctype>
#include <ctime>

namespace orvex {
namespace {

// A value wider than `width` is kept whole: 5 at width 2 gives "05", while 125 hours stay "125".
std::string Padded(long long value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string Format(long long hours, int minutes, int seconds, std::string_view pattern,
                   bool duration) {
  // The marker usually stands after the hour in a pattern, so it has to be looked for before the
  // first field is written.
  bool twelve_hour = false;
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
    if ((pattern[i] == 'a' || pattern[i] == 'A') && (pattern[i + 1] == 'p' || pattern[i + 1] == 'P'))
      twelve_hour = !duration;

  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    if (c == '\'') {
      // Two quotes in a row stand for one quote character; otherwise the text up to the closing
      // quote is copied as it is, or up to the pattern's end when no quote closes it.
      const std::size_t close = pattern.find('\'', i + 1);
      if (close == i + 1) {
        out += '\'';
        i += 2;
      } else {
        out += pattern.substr(i + 1, (close == std::string_view::npos ? pattern.size() : close) - i - 1);
        i = close == std::string_view::npos ? pattern.size() : close + 1;
      }
      continue;
    }
    const std::size_t width = run >= 2 ? 2 : 1;
    switch (c) {
      case 'h':
      case 'H': {
        long long shown = hours;
        // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1. A capital H
        // keeps the 24-hour value even beside a marker.
        if (c == 'h' && twelve_hour) shown = hours % 12 == 0 ? 12 : hours % 12;
        out += Padded(shown, width);
        break;
      }
      case 'm': out += Padded(minutes, width); break;
      case 's': out += Padded(seconds, width); break;
      case 'a':
      case 'A':
        if (i + 1 < pattern.size() && (pattern[i + 1] == 'p' || pattern[i + 1] == 'P')) {
          if (!duration) {
            std::string marker = hours < 12 ? "AM" : "PM";
            if (c == 'a') marker = hours < 12 ? "am" : "pm";
            out += marker;
          }
          // The marker is two different letters, so the run length counted above does not cover
          // it; `continue` skips the step by `run`.
          i += 2;
          continue;
        }
        out.append(run, c);
        break;
      case 't':
      case 'z':
        break;
      default: out.append(run, c);
    }
    i += run;
  }
  // A dropped field leaves the blank that separated it.
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

}  // namespace

std::string FormatTimeOfDay(int hours, int minutes, int seconds, std::string_view pattern) {
  return Format(hours, minutes, seconds, pattern, false);
}

std::string FormatDuration(std::chrono::seconds elapsed, std::string_view pattern) {
  // A negative span is written as zero. 90190 seconds give 25 hours, 3 minutes and 10 seconds.
  const long long total = elapsed.count() < 0 ? 0 : elapsed.count();
  return Format(total / 3600, static_cast<int>(total / 60 % 60), static_cast<int>(total % 60),
                pattern, true);
}

std::string FormatLocalTimeOfDay(std::chrono::system_clock::time_point when, std::string_view pattern) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // localtime_r fills the caller's own struct, where localtime would share one static buffer
  // between threads.
  localtime_r(&t, &local);
  return FormatTimeOfDay(local.tm_hour, local.tm_min, local.tm_sec, pattern);
}

}  // namespace orvex
