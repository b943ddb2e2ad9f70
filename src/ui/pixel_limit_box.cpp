#include "ui/pixel_limit_box.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QSettings>

#include "ui/design_placement.h"

namespace orvex::ui {
namespace {

// The key in the application's settings; its value is the box's number, 0 for no limit.
constexpr const char* kSettingKey = "pixelLimit";

// The box's text as a count of pixels (0: no limit; "none" too, as the command line
// says it), or nothing when it is not a whole number of digits alone: a sign, a
// separator or a decimal would leave its meaning open.
std::optional<std::int64_t> CountOf(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0) return 0;
  const std::string digits = trimmed.toStdString();
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || count < 0)
    return std::nullopt;
  return count;
}

std::optional<std::int64_t> MostOf(std::int64_t count) {
  return count == 0 ? std::nullopt : std::optional(count);
}

}  // namespace

PixelLimitBox PixelLimitBox::Build(QWidget* parent) {
  PixelLimitBox limit;
  limit.caption = PlaceLabel(parent, "pixelLimitCaption", QString::fromLatin1(kPixelLimitCaption), 872, 100);
  // A kept value that is no count (edited by hand) gives way to the default.
  const std::optional<std::int64_t> kept = CountOf(QSettings().value(kSettingKey).toString());
  limit.box = PlaceEdit(parent, "pixelLimit", QString::number(kept.value_or(kDefaultMostPixels)), 944, 96, 73);
  limit.box->setAcceptDrops(false);
  limit.box->setToolTip(QStringLiteral("The most pixels a picture may have; 0 or none for no limit. A larger "
                                       "picture is refused from its header, before it is decoded."));
  QObject::connect(limit.box, &QLineEdit::textChanged, limit.box, [](const QString& text) {
    if (const std::optional<std::int64_t> count = CountOf(text))
      QSettings().setValue(kSettingKey, QString::number(*count));
  });
  return limit;
}

std::variant<PixelLimit, QString> PixelLimitBox::Read() const {
  const std::optional<std::int64_t> count = CountOf(box->text());
  if (!count) {
    return QStringLiteral("The box \"%1\" reads \"%2\", which is not a whole number of pixels (0 for no limit).")
        .arg(QString::fromLatin1(kPixelLimitCaption), box->text());
  }
  return PixelLimit{MostOf(*count),
                    {"a larger number in the box \"" + std::string(kPixelLimitCaption) + "\"", "0"}};
}

}  // namespace orvex::ui
