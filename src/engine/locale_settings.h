#pragma once

#include <QLocale>

#include "engine/batch_run.h"

namespace orvex {

// The batch settings a front end takes from the user's locale: the decimal separator of
// result names and the long time format of the log's times. The one conversion both front
// ends use; the engine itself knows nothing of Qt.
void ApplyLocale(const QLocale& locale, BatchSettings& settings);

}  // namespace orvex
