#pragma once

#include <QString>
#include <QStringList>

#include "engine/image_job.h"

namespace orvex::ui {

// The result formats as the window offers them ("Save as") and shows them in the grid:
// the one place of the window that knows the list.

// Every format, in ResultFormat's order.
QStringList ResultFormatChoices();
QString ResultFormatName(ResultFormat format);
// Whether results in `format` have a quality: JPEG and WebP, and the source's own, which
// may be either.
bool HasQuality(ResultFormat format);

}  // namespace orvex::ui
