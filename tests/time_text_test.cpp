/*
 * Checks that clock times follow a locale's pattern, while durations take its separators but never
 * wrap at 12 or 24 hours.
 */
#include "engine/time_text.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

TEST(TimeText, TimeOfDayFollowsTheLocalePattern) {
  struct Case { const char* pattern; int h, m, s; const char* text; };
  // Hour 0 shows as 12 on a twelve-hour clock, and quoted text is copied literally.
  const Case cases[] = {
      {"HH:mm:ss", 9, 5, 7, "09:05:07"},
      {"HH:mm:ss t", 23, 59, 50, "23:59:50"},
      {"h:mm:ss AP", 0, 3, 4, "12:03:04 AM"},
      {"h:mm:ss ap", 13, 3, 4, "1:03:04 pm"},
      {"H.mm.ss", 7, 0, 0, "7.00.00"},
      {"HH' h 'mm", 8, 30, 0, "08 h 30"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTimeOfDay(c.h, c.m, c.s, c.pattern), c.text) << c.pattern;
}

TEST(TimeText, DurationsCountEveryHour) {
  using std::chrono::seconds;
  EXPECT_EQ(FormatDuration(seconds(30), "HH:mm:ss"), "00:00:30");
  // 90190 seconds: 25 hours, 3 minutes and 10 seconds, not 01:03:10.
  EXPECT_EQ(FormatDuration(seconds(25 * 3600 + 3 * 60 + 10), "HH:mm:ss"), "25:03:10");
  // A twelve-hour locale still shows a duration, not a time of day.
  EXPECT_EQ(FormatDuration(seconds(13 * 3600 + 4), "h:mm:ss AP"), "13:00:04");
}

}  // namespace
}  // namespace orvex
