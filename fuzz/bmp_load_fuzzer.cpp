// Feeds arbitrary bytes to the bitmap loader, the path every image of a batch takes.
// A refusal (orvex::Error) is the expected answer to most inputs; anything else that
// escapes (another exception, a sanitizer report, an allocation over -malloc_limit_mb,
// a run over -timeout) is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "io/bmp_file.h"
#include "io/picture.h"
#include "support/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvex::Picture picture;
  try {
    picture = orvex::DecodeBmp(std::span(data, size), "fuzz.bmp");
  } catch (const orvex::Error&) {
    return 0;
  }
  if (picture.width() <= 0 || picture.height() <= 0) std::abort();

  // Whatever was loaded must survive the writer that saves every result unchanged.
  std::vector<std::uint8_t> saved;
  orvex::EncodeBmp24(picture, [&](std::span<const std::uint8_t> bytes) {
    saved.insert(saved.end(), bytes.begin(), bytes.end());
  });
  const orvex::Picture again = orvex::DecodeBmp(saved, "fuzz-saved.bmp");
  const auto row_bytes = static_cast<std::size_t>(picture.width()) * 3;
  for (int y = 0; y < picture.height(); ++y)
    if (!std::equal(picture.row(y), picture.row(y) + row_bytes, again.row(y))) std::abort();
  return 0;
}
