/*
 * Builds a view's label by appending its pieces in a fixed order, with numbers printed by
 * std::to_chars, which ignores the locale.
 */
#include "engine/sheet_labels.h"

#include <charconv>
#include <cmath>

#include "engine/text_tables.h"

namespace orvex {
namespace {

// The shortest text that reads back as the number typed: "0.01", not "0.010000000000000000208".
std::string Typed(double value) {
  // The shortest form of a double takes at most 24 characters, so 32 leave room.
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : std::string("?");
}

}  // namespace

std::string SheetLabel(const JobParameters& settings) {
  std::string label;
  // The fraction is dropped: a factor of 4.7 is labelled "Sub-sampled 4".
  if (settings.subset == SubsetMode::Subsampled) label += "Sub-sampled " + Typed(std::trunc(settings.factor)) + ", ";
  label += settings.shape == Shape::Sign ? std::string(ShapeNames[0]) : std::string(ShapeNames[1]) + " " + Typed(settings.slope);
  label += ", Alfa " + Typed(settings.alfa);
  // The enum's value is the index, so ScalingNames must keep its order.
  label += ", " + std::string(ScalingNames[static_cast<std::size_t>(settings.scaling)]);
  if (settings.keep_gray) label += ", own gray";
  return label;
}

}  // namespace orvex
