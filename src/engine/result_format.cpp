/*
 * Lists, names and parses the choices of a result's format, and settles which one a given source's
 * result takes.
 */
#include "engine/result_format.h"

namespace orvex {

std::vector<ResultFormat> ResultFormatChoices() {
  std::vector<ResultFormat> choices{ResultFormat::Same()};
  for (const PictureFormatRow& row : PictureFormatRows())
    if (row.writable) choices.emplace_back(row.format);
  return choices;
}

std::string_view ResultFormatName(ResultFormat format) {
  return format.chosen() ? FormatRow(*format.chosen()).name : "Same";
}

std::string_view ResultFormatWord(ResultFormat format) {
  return format.chosen() ? FormatRow(*format.chosen()).word : "same";
}

std::optional<ResultFormat> ParseResultFormatWord(std::string_view word) {
  // Searches the list of choices itself, so the word of a format that cannot be written is not
  // accepted. The match is exact, case included.
  for (const ResultFormat choice : ResultFormatChoices())
    if (ResultFormatWord(choice) == word) return choice;
  return std::nullopt;
}

bool TakesQuality(ResultFormat format) {
  if (!format.chosen()) return true;
  return FormatRow(*format.chosen()).takes_quality;
}

PictureFormat ResultPictureFormat(ResultFormat format, PictureFormat source) {
  // A chosen format is returned without asking CanWrite; only the source's own can give way to
  // PNG.
  if (format.chosen()) return *format.chosen();
  return CanWrite(source) ? source : PictureFormat::Png;
}

}  // namespace orvex
