#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace orvex {

// Writes hours, minutes and seconds after a locale's time pattern in Qt's notation
// (h, hh, H, HH, m, mm, s, ss, AP/ap, 'quoted text'). Time-zone and millisecond fields
// are left out: neither a time of day in the log nor a duration needs them.
// For a duration the hour field counts every hour (25:03:10) and AM/PM is dropped.
std::string FormatTimeOfDay(int hours, int minutes, int seconds, std::string_view pattern);
std::string FormatDuration(std::chrono::seconds elapsed, std::string_view pattern);

// The local time of day of `when`, after `pattern`.
std::string FormatLocalTimeOfDay(std::chrono::system_clock::time_point when, std::string_view pattern);

}  // namespace orvex
