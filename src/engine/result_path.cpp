#include "engine/result_path.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "engine/text_tables.h"

namespace orvex {
namespace {

// Sixty significant digits are far more than any float, or the reciprocal of one in
// extended precision, needs before a rounding decision could change.
constexpr int kPrintedDigits = 60;

}  // namespace

std::string FormatShortGeneral(long double value, std::string_view decimal_separator) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  std::string text = value < 0 ? "-" : "";

  // std::to_chars, not printf: the digits must not depend on the C library's locale, whose
  // decimal point the window's application sets and which may take more than one byte.
  char printed[kPrintedDigits + 16];
  const auto written = std::to_chars(printed, printed + sizeof printed - 1, std::fabs(value),
                                     std::chars_format::scientific, kPrintedDigits - 1);
  *written.ptr = '\0';
  // printed: "d.ddd...e+XX"; value = 0.d1d2... x 10^(XX + 1).
  int d1 = printed[0] - '0';
  int d2 = printed[2] - '0';
  const int d3 = printed[3] - '0';
  int exponent = std::atoi(std::strchr(printed, 'e') + 1) + 1;
  if (d3 >= 5) {
    int two_digits = d1 * 10 + d2 + 1;
    if (two_digits == 100) {
      two_digits = 10;
      ++exponent;
    }
    d1 = two_digits / 10;
    d2 = two_digits % 10;
  }
  std::string digits{static_cast<char>('0' + d1)};
  if (d2 != 0) digits += static_cast<char>('0' + d2);

  if (exponent >= -3 && exponent <= 2) {
    if (exponent <= 0) {
      text += "0";
      text += decimal_separator;
      text.append(static_cast<std::size_t>(-exponent), '0');
      text += digits;
    } else {
      const auto whole = static_cast<std::size_t>(exponent);
      std::string integer_part = digits.substr(0, std::min(whole, digits.size()));
      integer_part.append(whole - integer_part.size(), '0');
      text += integer_part;
      if (digits.size() > whole) {
        text += decimal_separator;
        text += digits.substr(whole);
      }
    }
  } else {
    text += digits[0];
    if (digits.size() > 1) {
      text += decimal_separator;
      text += digits[1];
    }
    text += 'E';
    text += std::to_string(exponent - 1);
  }
  return text;
}

std::string BasePathOf(const std::string& file_name) {
  // Counts characters, not bytes: a UTF-8 continuation byte does not start one.
  std::size_t end = file_name.size();
  for (int cut = 0; cut < 4 && end > 0; ++cut) {
    do {
      --end;
    } while (end > 0 && (static_cast<unsigned char>(file_name[end]) & 0xC0) == 0x80);
  }
  return file_name.substr(0, end);
}

std::string BuildResultPath(const ImageJob& job, std::string_view decimal_separator) {
  std::string path = BasePathOf(job.FileName);
  path += SubsetSuffixes[static_cast<std::size_t>(job.SubsetMode)];
  if (job.SubFactor != 0) path += std::to_string(job.SubFactor);
  path += ShapeSuffixes[static_cast<std::size_t>(job.Shape)];
  if (job.InverseSlope != 0)
    path += FormatShortGeneral(1.0L / static_cast<long double>(job.InverseSlope), decimal_separator);
  path += ScalingSuffixes[static_cast<std::size_t>(job.Scaling)];
  path += DistanceSuffixes[static_cast<std::size_t>(job.DistanceKind)];
  path += FormatShortGeneral(job.Alfa, decimal_separator);
  if (job.KeepOriginalGray) path += "_KOG_";
  path += ".bmp";
  return path;
}

}  // namespace orvex
