/*
 * Reads a whole text as one number and words the complaint when it is not one.
 */
#include "cli/number_text.h"

#include <charconv>

namespace orvex::cli {

std::optional<double> ReadNumber(std::string_view text) {
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // std::from_chars takes a leading '-' but no '+', so the plus is stepped over here.
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (text.empty() || error != std::errc{} || end != last) return std::nullopt;
  return value;
}

std::string NotANumber(std::string_view text) {
  std::string message = "\"";
  message.append(text).append("\" is not a number (write decimals with '.')");
  return message;
}

}  // namespace orvex::cli
