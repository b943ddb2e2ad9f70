#pragma once

#include <QFont>

namespace orvex::ui {

// The fonts of the window's design, each taken from the first of its families the system
// has (the design's own, then ones with the same metrics, then any of the same kind).
QFont FormFont();         // "MS Sans Serif", 11 pixels
QFont LargeLetterFont();  // "Times New Roman" italic, 35 pixels

}  // namespace orvex::ui
