// Feeds arbitrary bytes to the photo loading path: the format told by content, the photo
// codec's header reading through our byte source, and the decoding into an upright sRGB
// picture with its alpha and metadata set aside. A refusal (orvex::Error) is the expected
// answer to most inputs; anything else that escapes (another exception, a sanitizer
// report, a run over -timeout, an allocation over -malloc_limit_mb) is a finding. libvips
// and the libraries under it are not instrumented: the coverage that guides the fuzzer is
// our code's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "io/byte_source.h"
#include "io/picture_file.h"
#include "io/vips/vips_codec.h"
#include "support/error.h"

namespace {

// A run refuses what its memory cannot hold before decoding; the fuzzer's limit is a
// megapixel, which every format's corner cases fit in.
constexpr std::size_t kMaxPixels = std::size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::make_shared<orvex::MemorySource>(std::span(data, size));
  try {
    orvex::PictureReader reader(bytes, "fuzz.photo", &orvex::vips_codec::VipsCodec());
    // Bitmaps are the bitmap fuzzer's.
    if (reader.format() == orvex::PictureFormat::Bmp) return 0;
    const auto width = static_cast<std::size_t>(reader.width());
    const auto height = static_cast<std::size_t>(reader.height());
    if (width == 0 || height == 0) std::abort();
    if (width * height > kMaxPixels) return 0;
    const orvex::LoadedPicture loaded = reader.Decode();
    // What was decoded is what the header promised, and the alpha plane matches it.
    if (static_cast<std::size_t>(loaded.picture.width()) != width ||
        static_cast<std::size_t>(loaded.picture.height()) != height)
      std::abort();
    if (reader.has_alpha() != !loaded.extras.alpha.empty()) std::abort();
    if (!loaded.extras.alpha.empty() && loaded.extras.alpha.size() != width * height) std::abort();
  } catch (const orvex::Error&) {
    return 0;
  }
  return 0;
}
