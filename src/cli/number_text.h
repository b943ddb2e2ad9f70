#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::cli {

// A number as the command line takes it: decimals with '.' whatever the locale, an
// optional '+', nothing before or after it. Nothing when `text` is not one.
std::optional<double> ReadNumber(std::string_view text);

// What is wrong with `text` that is no number, for a message after the option's name.
std::string NotANumber(std::string_view text);

}  // namespace orvex::cli
