// What libvips holds while it decodes and encodes photos, held against what the codec
// states (the job's memory estimate adds it), for a 3-megapixel photo. Each case runs in a child process of its own
// that starts libvips there: a process that forks must not have started it. Where the
// codec does the work in its worker process (HEIF decoding, WebP encoding), the worker's
// peak, as it reports it, is the job's too: it is added whole, its libraries' pages (which
// this process has mapped too) included, which is more than it adds to what the machine
// holds, never less.
#include <fstream>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "in_child.h"
#include "io/picture_file.h"
#include "photo_fixtures.h"
#include "sanitizer.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

constexpr std::size_t kMegabyte = std::size_t{1} << 20;
// An estimate may be well above a peak, as the codec cannot know from a header how a
// file was laid out (a TIFF's strips), and what it writes compresses to what it will;
// not so far as to refuse a job for the codec's sake.
constexpr std::size_t kSlack = 16 * kMegabyte;

std::size_t StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  return 0;
}

struct Measured {
  std::size_t peak = 0;         // above what the process held before, and the worker's whole peak
  std::size_t worker_peak = 0;  // the worker's alone, 0 where the codec used none
  std::size_t estimate = 0;     // what the codec states
};


// Resets the peak to what the process holds now, and returns that.
std::size_t ResetPeak() {
  if (!(std::ofstream("/proc/self/clear_refs") << "5"))
    throw testing::Unmeasurable("this kernel cannot reset a process's peak (/proc/self/clear_refs)");
  return StatusBytes("VmRSS");
}

// A measurement's verdict: the peak within the codec's statement, which is not zero
// (a statement of nothing would let any job through) and not far above the peak.
void ExpectWithinTheEstimate(const char* name, const testing::FromChild<Measured>& measured) {
  if (!measured.unmeasurable.empty()) GTEST_SKIP() << measured.unmeasurable;
  ASSERT_TRUE(measured.value) << "the codec in a child process " << measured.failure;
  const Measured& m = *measured.value;
  std::cout << "  " << name << ": measured " << m.peak / kMegabyte << " MB";
  if (m.worker_peak > 0) std::cout << " (the worker " << m.worker_peak / kMegabyte << " MB)";
  std::cout << ", estimated " << m.estimate / kMegabyte << " MB\n";
  EXPECT_GT(m.estimate, 0u) << "the codec states no memory for this photo";
  EXPECT_LE(m.peak, m.estimate);
  EXPECT_LE(m.estimate, 4 * m.peak + kSlack);
}

// A 3-megapixel picture of noise: the worst a codec meets, as nothing compresses it.
// With `alpha`, its alpha is noise too.
VImage PhotoSized(bool alpha = false) {
  const auto channel = [](int seed) {
    return VImage::gaussnoise(2000, 1500, VImage::option()->set("mean", 128)->set("sigma", 50)->set("seed", seed));
  };
  VImage bands = channel(1).bandjoin(channel(2)).bandjoin(channel(3));
  if (alpha) bands = bands.bandjoin(channel(4));
  return bands
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
      .copy_memory();
}

struct CodecCase {
  const char* name;
  PictureFormat format;
  std::function<vips::VOption*()> options;
  bool alpha = false;  // the picture encoded has an alpha plane
};

void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.name; }

class DecodingPeak : public ::testing::TestWithParam<CodecCase> {};

TEST_P(DecodingPeak, StaysWithinTheCodecsEstimate) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  const CodecCase& c = GetParam();
  testing::TempDir dir;
  const fs::path path = dir / "photo";
  ExpectWithinTheEstimate(c.name, testing::InChild<Measured>([&]() -> Measured {
    testing::SaveFixture(PhotoSized(), path, c.format, c.options ? c.options() : nullptr);
    // A tiny photo first, so that libvips's start and its threads are not counted.
    testing::SaveFixture(testing::BlockImage(1, 1), dir / "tiny", c.format);
    LoadPicture((dir / "tiny").string());
    PictureReader reader(path.string());
    const std::size_t picture = Picture::BytesFor(reader.width(), reader.height()) +
                                (reader.has_alpha() ? std::size_t{2000} * 1500 : 0);
    const std::size_t before = ResetPeak();
    const LoadedPicture loaded = reader.Decode();
    const std::size_t worker = reader.worker_peak_bytes();
    const std::size_t peak = StatusBytes("VmHWM") - before + worker;
    return {peak > picture ? peak - picture : 0, worker, reader.DecodingBytes()};
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodingPeak,
    ::testing::Values(CodecCase{"Jpeg", PictureFormat::Jpeg, nullptr},
                      CodecCase{"ProgressiveJpeg", PictureFormat::Jpeg, [] { return VImage::option()->set("interlace", true); }},
                      CodecCase{"Png", PictureFormat::Png, nullptr},
                      CodecCase{"InterlacedPng", PictureFormat::Png, [] { return VImage::option()->set("interlace", true); }},
                      CodecCase{"Tiff", PictureFormat::Tiff, nullptr},
                      CodecCase{"TiledTiff", PictureFormat::Tiff, [] { return VImage::option()->set("tile", true); }},
                      CodecCase{"Webp", PictureFormat::Webp, nullptr},
                      CodecCase{"Heif", PictureFormat::Heif, nullptr},
                      CodecCase{"Heif12BitsChromaWhole", PictureFormat::Heif,
                                [] {
                                  return VImage::option()
                                      ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1)
                                      ->set("effort", 0)
                                      ->set("bitdepth", 12)
                                      ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

class EncodingPeak : public ::testing::TestWithParam<CodecCase> {};

TEST_P(EncodingPeak, StaysWithinTheCodecsEstimate) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  const CodecCase& c = GetParam();
  testing::TempDir dir;
  ExpectWithinTheEstimate(c.name, testing::InChild<Measured>([&]() -> Measured {
    testing::SaveFixture(PhotoSized(c.alpha), dir / "source.png", PictureFormat::Png);
    const LoadedPicture loaded = PictureReader((dir / "source.png").string()).Decode();
    const SaveOptions options{c.format, 95};
    // A tiny result first, so that libvips's start and its threads are not counted.
    SavePicture(Picture(8, 8), {}, (dir / "tiny").string(), options);
    const std::size_t before = ResetPeak();
    const CancellationToken never;
    std::size_t worker = 0;
    SavePicture(loaded.picture, loaded.extras, (dir / "result").string(), options, never, &worker);
    return {StatusBytes("VmHWM") - before + worker, worker,
            EncodingBytes((dir / "result").string(), options, loaded.picture.width(), loaded.picture.height(),
                          !loaded.extras.alpha.empty())};
  }));
}

INSTANTIATE_TEST_SUITE_P(Formats, EncodingPeak,
                         ::testing::Values(CodecCase{"Jpeg", PictureFormat::Jpeg, nullptr},
                                           CodecCase{"Png", PictureFormat::Png, nullptr},
                                           CodecCase{"Tiff", PictureFormat::Tiff, nullptr},
                                           CodecCase{"Webp", PictureFormat::Webp, nullptr},
                                           CodecCase{"WebpWithAlpha", PictureFormat::Webp, nullptr, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex
