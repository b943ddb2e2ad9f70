#pragma once

#include <string>

namespace orvex::python {

// The decimal separator of the locale the environment names for numbers (LC_ALL, then
// LC_NUMERIC, then LANG, as the command line's Qt reads them), which result names use:
// from the C library's data for that locale, "." where it has none. Without Qt: a Python
// process may hold another Qt of its own (a plotting window), which one linked here
// would clash with. The process's own locale is left as it is.
std::string EnvironmentDecimalSeparator();

}  // namespace orvex::python
