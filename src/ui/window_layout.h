#pragma once

#include <QRect>
#include <QSize>

namespace orvex::ui {

// The window's client area as designed: every control fits with a 16-pixel margin.
inline constexpr QSize kDesignClientSize{1033, 729};

// The controls that grow when the window is larger than its design: the Start button and
// the progress bar widen, the grid and the log widen and share the extra height.
struct GrowingControls {
  QRect esegui;
  QRect globale;
  QRect tabella;
  QRect msg;
};

GrowingControls LayOutGrowingControls(QSize client);

}  // namespace orvex::ui
