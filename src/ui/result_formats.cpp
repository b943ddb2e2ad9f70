/*
 * Translates between the engine's result formats and the texts and positions of the window's list.
 * The conversions by position ask ResultFormatChoices anew, so they agree as long as its order
 * stays the same.
 */
#include "ui/result_formats.h"

#include <algorithm>
#include <vector>

namespace orvex::ui {

QStringList ResultFormatTexts() {
  QStringList texts;
  for (const ResultFormat format : ResultFormatChoices()) texts.append(ResultFormatText(format));
  return texts;
}

ResultFormat ResultFormatAt(int index) {
  const std::vector<ResultFormat> choices = ResultFormatChoices();
  return index >= 0 && static_cast<std::size_t>(index) < choices.size() ? choices[static_cast<std::size_t>(index)]
                                                                          : ResultFormat::Same();
}

// A format outside the list gives the list's size, which ResultFormatAt answers with Same.
int ResultFormatIndex(ResultFormat format) {
  const std::vector<ResultFormat> choices = ResultFormatChoices();
  return static_cast<int>(std::find(choices.begin(), choices.end(), format) - choices.begin());
}

QString ResultFormatText(ResultFormat format) {
  const std::string_view name = ResultFormatName(format);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace orvex::ui
