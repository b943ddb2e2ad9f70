#pragma once

#include <variant>

#include <QString>

#include "engine/pixel_limit.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace orvex::ui {

// The caption of the pixel limit's box, which the refusal of a larger picture names.
inline constexpr const char* kPixelLimitCaption = "Pixel limit:";

// The window's pixel limit: a box holding the most pixels a picture may have (0 for no
// limit), kept between sessions in the application's settings (QSettings) as soon as it
// holds a limit, and shown as kept when the window opens. The controls belong to their Qt
// parent.
struct PixelLimitBox {
  // Builds the caption and the box on `parent` at the right end of the form's top row.
  static PixelLimitBox Build(QWidget* parent);

  // The limit shown, worded for the window's refusals, or why the box holds none.
  [[nodiscard]] std::variant<PixelLimit, QString> Read() const;

  QLabel* caption = nullptr;  // pixelLimitCaption
  QLineEdit* box = nullptr;   // pixelLimit
};

}  // namespace orvex::ui
