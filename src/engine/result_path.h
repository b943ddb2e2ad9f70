#pragma once

#include <string>
#include <string_view>

#include "engine/image_job.h"

namespace orvex {

// A number as result names write it: two significant digits, halves away from zero, a
// trailing zero digit dropped; fixed notation for exponents -3..2 of 0.d1d2 x 10^e,
// otherwise d1[sep d2]E(e-1). `decimal_separator` is the user's locale's.
std::string FormatShortGeneral(long double value, std::string_view decimal_separator);

// `FileName` without its last 4 characters (the extension, for the dialog's paths).
std::string BasePathOf(const std::string& file_name);

// The path a job's result is saved under, beside its source, encoding every parameter:
// lake.bmp -> lake_FI_SLOPE_5_WPGW_SS_0,01.bmp.
std::string BuildResultPath(const ImageJob& job, std::string_view decimal_separator);

}  // namespace orvex
