#pragma once

#include <QRect>
#include <QSize>

namespace orvex::ui {

// The window's client area as designed: every control fits with a 16-pixel margin.
inline constexpr QSize kDesignClientSize{1033, 729};

// "Apply to selected", which the design has not got: the design's 16 pixels after the
// quality box, as wide as its caption needs, clear of the time left.
inline constexpr QRect kApplyPlace{585, 144, 96, 25};

// The controls that grow when the window is larger than its design: the Start button and
// the progress bar widen, the grid and the log widen and share the extra height. Stop and
// the time left, which the design has not got, sit at the right end of the row of "Add
// images" and "Clear list", above the end of Start, and keep to that end as it moves;
// the row's middle holds "Apply to selected", after the result's format, where it stays.
struct GrowingControls {
  QRect esegui;
  QRect globale;
  QRect tabella;
  QRect msg;
  QRect stop;
  QRect time_left;
};

GrowingControls LayOutGrowingControls(QSize client);

}  // namespace orvex::ui
