#pragma once

#include <QString>
#include <QStringList>

#include "engine/result_format.h"

namespace orvex::ui {

// The result formats as the window offers them ("Save as", in the order of the format
// table) and shows them in the grid: the one place of the window that knows the list.
QStringList ResultFormatTexts();
// The format at a position of "Save as", and the position of a format.
ResultFormat ResultFormatAt(int index);
int ResultFormatIndex(ResultFormat format);
QString ResultFormatText(ResultFormat format);

}  // namespace orvex::ui
