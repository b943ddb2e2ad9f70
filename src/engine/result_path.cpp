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

constexpr std::string_view kPreviewMarker = "_PREVIEW_";
constexpr std::string_view kSheetSuffix = "_SHEET";
// Previews and sheets are PNG files whatever the result's format: lossless, and read by
// every browser and image viewer a script might show them in.
constexpr std::string_view kPngExtension = ".png";

// The result's path without its extension.
std::string ResultStem(const ImageJob& job, std::string_view decimal_separator) {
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
  return path;
}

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
  const std::size_t component = file_name.rfind('/') == std::string::npos ? 0 : file_name.rfind('/') + 1;
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || dot < component + 1 || dot + 1 == file_name.size()) return file_name;
  return file_name.substr(0, dot);
}

PictureFormat ResultPictureFormat(const ImageJob& job, PictureFormat source) {
  return ResultPictureFormat(job.ResultFormat, source);
}

std::string BuildResultPath(const ImageJob& job, PictureFormat source, std::string_view decimal_separator) {
  return ResultStem(job, decimal_separator) + std::string(ResultExtension(ResultPictureFormat(job, source)));
}

std::string BuildPreviewPath(const ImageJob& job, std::string_view decimal_separator, int longest_side) {
  return ResultStem(job, decimal_separator) + std::string(kPreviewMarker) + std::to_string(longest_side) +
         std::string(kPngExtension);
}

std::string BuildSheetPath(const std::string& source) {
  return BasePathOf(source) + std::string(kSheetSuffix) + std::string(kPngExtension);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t LeadingDigits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && IsDigit(text[n])) ++n;
  return n;
}

// A number as FormatShortGeneral writes it, under any locale's decimal separator: "5",
// "0.01", "2,5", "1.5E2", "1E-5", "-INF".
bool IsShortNumber(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  if (text == "INF" || text == "NAN") return true;
  std::size_t digits = LeadingDigits(text);
  if (digits == 0) return false;
  text.remove_prefix(digits);
  // A decimal separator of one to four bytes (U+066B takes two), then digits.
  std::size_t separator = 0;
  while (separator < text.size() && separator < 4 && !IsDigit(text[separator]) && text[separator] != 'E' &&
         text[separator] != '_')
    ++separator;
  if (separator > 0) {
    text.remove_prefix(separator);
    digits = LeadingDigits(text);
    if (digits == 0) return false;
    text.remove_prefix(digits);
  }
  if (text.starts_with('E')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) text.remove_prefix(1);
    digits = LeadingDigits(text);
    if (digits == 0) return false;
    text.remove_prefix(digits);
  }
  return text.empty();
}

bool CutSuffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// Cuts `marker` and what follows it when what follows is a number of `is_number`.
template <typename IsNumber>
bool CutMarkedNumber(std::string_view& text, std::string_view marker, IsNumber is_number) {
  const std::size_t at = text.rfind(marker);
  if (at == std::string_view::npos || !is_number(text.substr(at + marker.size()))) return false;
  text = text.substr(0, at);
  return true;
}

bool IsWholeNumber(std::string_view text) { return !text.empty() && LeadingDigits(text) == text.size(); }

// Cuts the end a result's name has after its parameters: the extension of a format Orvex
// writes, or a preview's marker, side and ".png".
bool CutResultEnd(std::string_view& name) {
  std::string_view preview = name;
  if (CutSuffix(preview, kPngExtension) && CutMarkedNumber(preview, kPreviewMarker, IsWholeNumber)) {
    name = preview;
    return true;
  }
  for (const PictureFormatRow& row : PictureFormatRows())
    if (row.writable && CutSuffix(name, row.result_extension)) return true;
  return false;
}

}  // namespace

std::optional<std::string> ResultSourceBase(std::string_view file_name) {
  std::string_view name = file_name;
  if (CutSuffix(name, std::string(kSheetSuffix) + std::string(kPngExtension))) {
    // A sheet of a source named by its extension alone (".png") has no name of its own.
    if (name.empty() || name.back() == '/') return std::nullopt;
    return std::string(name);
  }
  if (!CutResultEnd(name)) return std::nullopt;
  // Read from the end, the pieces in the reverse of the order BuildResultPath writes them.
  CutSuffix(name, "_KOG_");
  if (!CutMarkedNumber(name, DistanceSuffixes[0], IsShortNumber)) return std::nullopt;
  if (!CutSuffix(name, ScalingSuffixes[0]) && !CutSuffix(name, ScalingSuffixes[1])) return std::nullopt;
  if (!CutSuffix(name, ShapeSuffixes[0]) && !CutMarkedNumber(name, ShapeSuffixes[1], IsShortNumber))
    return std::nullopt;
  if (!CutSuffix(name, SubsetSuffixes[0]) && !CutMarkedNumber(name, SubsetSuffixes[1], IsWholeNumber))
    return std::nullopt;
  return std::string(name);
}

SourcesNamedTogether::SourcesNamedTogether(const std::vector<std::string>& names) {
  for (const std::string& name : names) name_by_base_.try_emplace(BasePathOf(name), name);
}

std::optional<std::string> SourcesNamedTogether::SourceOf(const std::string& name) const {
  const std::optional<std::string> base = ResultSourceBase(name);
  if (!base) return std::nullopt;
  const auto source = name_by_base_.find(*base);
  if (source == name_by_base_.end() || source->second == name) return std::nullopt;
  return source->second;
}

std::string ResultWithItsSourceMessage(const std::string& file_name, const std::string& source) {
  return "Skipping " + file_name + ": it is the result of " + source +
         ", which this run processes too (name it without its source to process it)";
}

}  // namespace orvex
