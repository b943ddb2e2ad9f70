#include "ui/result_formats.h"

#include "engine/text_tables.h"

namespace orvex::ui {

QStringList ResultFormatChoices() {
  QStringList choices;
  for (const std::string_view name : ResultFormatNames)
    choices.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  return choices;
}

QString ResultFormatName(ResultFormat format) {
  const std::string_view name = ResultFormatNames[static_cast<std::size_t>(format)];
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool HasQuality(ResultFormat format) {
  return format == ResultFormat::Same || format == ResultFormat::Jpeg || format == ResultFormat::Webp;
}

}  // namespace orvex::ui
