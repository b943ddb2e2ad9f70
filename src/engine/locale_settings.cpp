/*
 * Copies two of the locale's conventions into the settings as UTF-8, leaving other fields
 * untouched.
 */
#include "engine/locale_settings.h"

namespace orvex {

void ApplyLocale(const QLocale& locale, BatchSettings& settings) {
  settings.decimal_separator = locale.decimalPoint().toStdString();
  settings.time_pattern = locale.timeFormat(QLocale::LongFormat).toStdString();
}

}  // namespace orvex
