#include "support/system_error_text.h"

#include <cerrno>
#include <cstring>

namespace orvex {

std::string SystemErrorText(int error) {
  if (error == ENOENT) return "the file does not exist";
  char buffer[256];
  // The GNU strerror_r, which may return a static string instead of filling the buffer.
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace orvex
