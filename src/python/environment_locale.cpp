/*
 * Loads only the number category into a temporary locale object, freed on return.
 */
#include "python/environment_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <type_traits>

namespace orvex::python {

std::string EnvironmentDecimalSeparator() {
  const std::unique_ptr<std::remove_pointer_t<locale_t>, decltype(&freelocale)> numbers(
      newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr)), &freelocale);
  if (!numbers) return ".";
  // Copied into a string, as the C library's pointer need not outlive the locale object.
  const std::string separator = nl_langinfo_l(RADIXCHAR, numbers.get());
  return separator.empty() ? "." : separator;
}

}  // namespace orvex::python
