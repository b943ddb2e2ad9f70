#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "io/picture_format.h"

namespace orvex {

// The format a job's result is saved in: its source's own (PNG for a source in a format
// Orvex does not write), or one chosen among those Orvex writes (io/picture_format.h).
class ResultFormat {
 public:
  constexpr ResultFormat() = default;
  // A format is a choice of its own.
  constexpr ResultFormat(PictureFormat chosen) : chosen_(chosen) {}  // NOLINT: implicit on purpose
  static constexpr ResultFormat Same() { return {}; }

  [[nodiscard]] constexpr std::optional<PictureFormat> chosen() const { return chosen_; }
  friend constexpr bool operator==(const ResultFormat&, const ResultFormat&) = default;

 private:
  std::optional<PictureFormat> chosen_;
};

// The source's own, then every format Orvex writes, in the order of the format table:
// as the window's "Save as" and --format offer them.
std::vector<ResultFormat> ResultFormatChoices();

// "Same" or the format's name, as the window shows it; "same" or its word, as --format
// and the report write it.
std::string_view ResultFormatName(ResultFormat format);
std::string_view ResultFormatWord(ResultFormat format);
std::optional<ResultFormat> ParseResultFormatWord(std::string_view word);

// Whether its results take a quality: the source's own may be JPEG or WebP.
bool TakesQuality(ResultFormat format);

// The format a result is saved in for a source in `source`.
PictureFormat ResultPictureFormat(ResultFormat format, PictureFormat source);

}  // namespace orvex
