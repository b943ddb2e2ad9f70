#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "appearance/engine_table.h"

namespace orvex {

// An engine row in a failure message, by its name rather than its bytes.
inline void PrintTo(const EngineRow& row, std::ostream* out) { *out << row.name; }

namespace testing {

// The name of a case parameterised by an engine row: the row's.
inline std::string RowTestName(const ::testing::TestParamInfo<EngineRow>& info) { return std::string(info.param.name); }

}  // namespace testing
}  // namespace orvex
