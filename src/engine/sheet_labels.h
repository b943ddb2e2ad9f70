#pragma once

#include <string>
#include <string_view>

#include "engine/job_parameters.h"

namespace orvex {

// The label of a contact sheet's source picture.
inline constexpr std::string_view kSheetSourceLabel = "Source";

// The label of a contact sheet's view of `settings`: what shapes the picture, in the
// order the sheet varies it, with its numbers as typed and '.' for decimals, pieces
// parted by ", " (the sheet wraps a label there): a sub-sampling factor when there is
// one, the shape, Alfa, the scaling, and "own gray" when the job keeps it
// ("Sub-sampled 4, Slope 5, Alfa 0.01, WP+GW"). The result's format and quality do not
// change a view and are left out.
std::string SheetLabel(const JobParameters& settings);

}  // namespace orvex
