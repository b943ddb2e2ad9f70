// The photo codec's worker process, which decodes HEIF photos and encodes WebP results:
// what it gives back is what the codec gives in this process, and one ended by a signal
// that is not the codec's is a failure saying so, not a stop.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_processes.h"
#include "io/input_file.h"
#include "io/picture_file.h"
#include "io/vips/vips_codec.h"
#include "photo_fixtures.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;
using vips::VImage;

// A photo with all that a HEIF file carries beside its colours: alpha, EXIF and XMP.
TEST(PhotoWorker, DecodesAndEncodesAsTheCodecDoesInThisProcess) {
  testing::TempDir dir;
  testing::StartVips();
  const VImage blocks = testing::BlockImage(12, 8);
  VImage photo = testing::WithExif(blocks.bandjoin(VImage::xyz(blocks.width(), blocks.height())[0] * 2)
                                       .cast(VIPS_FORMAT_UCHAR)
                                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
  vips_image_set_blob_copy(photo.get_image(), VIPS_META_XMP_NAME, xmp.data(), xmp.size());
  const fs::path heif = dir / "photo.heic";
  testing::SaveFixture(photo, heif, PictureFormat::Heif, VImage::option()->set("Q", 90));

  PictureReader worker(heif.string());
  PictureReader here(std::make_shared<const InputFile>(heif.string()), heif.string(), &vips_codec::VipsCodec());
  const LoadedPicture a = worker.Decode();
  const LoadedPicture b = here.Decode();
  EXPECT_GT(worker.worker_peak_bytes(), 0u) << "not decoded by the worker";
  EXPECT_EQ(here.worker_peak_bytes(), 0u);
  ASSERT_EQ(a.picture.width(), b.picture.width());
  ASSERT_EQ(a.picture.height(), b.picture.height());
  EXPECT_EQ(testing::MaxDifference(a.picture, b.picture), 0);
  EXPECT_FALSE(a.extras.alpha.empty());
  EXPECT_EQ(a.extras.alpha, b.extras.alpha);
  EXPECT_FALSE(a.extras.exif_entries.empty());
  EXPECT_EQ(a.extras.exif, b.extras.exif);
  EXPECT_EQ(a.extras.exif_entries, b.extras.exif_entries);
  EXPECT_FALSE(a.extras.xmp.empty());
  EXPECT_EQ(a.extras.xmp, b.extras.xmp);
  EXPECT_EQ(a.extras.iptc, b.extras.iptc);
  EXPECT_EQ(a.extras.x_pixels_per_mm, b.extras.x_pixels_per_mm);
  EXPECT_EQ(a.extras.y_pixels_per_mm, b.extras.y_pixels_per_mm);
  EXPECT_EQ(a.extras.resolution_unit, b.extras.resolution_unit);
  EXPECT_EQ(a.extras.source_format, PictureFormat::Heif);
  EXPECT_EQ(b.extras.source_format, PictureFormat::Heif);

  // The same WebP file, alpha and metadata chunks included, bit for bit.
  const SaveOptions webp{PictureFormat::Webp, 90};
  const CancellationToken never;
  std::size_t peak = 0;
  ASSERT_TRUE(SavePicture(a.picture, a.extras, (dir / "result.webp").string(), webp, never, &peak));
  EXPECT_GT(peak, 0u) << "not encoded by the worker";
  std::vector<std::uint8_t> encoded_here;
  ASSERT_TRUE(vips_codec::VipsCodec().Encode(
      a.picture, a.extras, webp,
      [&](std::span<const std::uint8_t> bytes) { encoded_here.insert(encoded_here.end(), bytes.begin(), bytes.end()); },
      never, nullptr));
  EXPECT_EQ(testing::ReadFile(dir / "result.webp"), encoded_here);
}

// An AVIF whose coded picture is gone (its data box zeroed), which its header does not
// show: the worker's failure is the one the codec gives in this process, naming the file.
TEST(PhotoWorker, AFailureThereIsWordedAsInThisProcess) {
  testing::TempDir dir;
  testing::StartVips();
  const fs::path whole = dir / "whole.avif";
  testing::SaveFixture(testing::BlockImage(8, 6), whole, PictureFormat::Heif,
                       VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
  std::vector<std::uint8_t> file = testing::ReadFile(whole);
  const std::string_view data_box = "mdat";
  const auto box = std::search(file.begin(), file.end(), data_box.begin(), data_box.end());
  ASSERT_NE(box, file.end());
  std::fill(box + 4, file.end(), std::uint8_t{0});
  const fs::path damaged = dir / "damaged.avif";
  testing::WriteFile(damaged, file);
  const auto failure = [&](std::function<void()> decode) -> std::string {
    try {
      decode();
    } catch (const Error& e) {
      return e.what();
    }
    return "decoded";
  };
  const std::string there = failure([&] { PictureReader(damaged.string()).Decode(); });
  const std::string here = failure([&] {
    PictureReader(std::make_shared<const InputFile>(damaged.string()), damaged.string(), &vips_codec::VipsCodec())
        .Decode();
  });
  EXPECT_EQ(there.rfind("Cannot load \"" + damaged.string() + "\": the HEIF data are damaged", 0), 0u) << there;
  EXPECT_EQ(there, here);
}

// A picture of noise, which libwebp takes about a second to encode at this size.
Picture NoisePicture(int width, int height) {
  Picture picture(width, height);
  std::mt19937 random(11);
  for (int y = 0; y < height; ++y)
    for (std::size_t x = 0; x < 3 * static_cast<std::size_t>(width); ++x)
      picture.row(y)[x] = static_cast<std::uint8_t>(random());
  return picture;
}

struct SignalCase {
  const char* what;
  int signal;
  std::function<void()> work;  // throws the Error tested
  std::string failure;
};

// Runs `c.work` on a thread of its own, sends the worker the signal as soon as it runs,
// and returns what `c.work` threw.
std::string FailureOnSignal(const SignalCase& c) {
  std::exception_ptr thrown;
  std::thread worked([&] {
    try {
      c.work();
    } catch (...) {
      thrown = std::current_exception();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<std::string> children;
  while ((children = testing::ChildProcesses()).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!children.empty()) kill(std::stoi(children.front()), c.signal);
  worked.join();
  if (children.empty()) return "no worker was seen";
  if (!thrown) return "nothing was thrown";
  try {
    std::rethrow_exception(thrown);
  } catch (const Error& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not an orvex::Error: ") + e.what();
  }
}

// Not the codec's own SIGKILL, which a stop sends: the kernel's when memory runs out, or
// someone else's. Nothing is saved, and the worker is reaped.
TEST(PhotoWorker, AWorkerEndedByAnotherSignalIsAFailureNamingIt) {
  testing::TempDir dir;
  testing::StartVips();
  // 6 megapixels of one coded picture: half a second of libheif's.
  const fs::path avif = dir / "flat.avif";
  const VImage flat = VImage::black(3000, 2000, VImage::option()->set("bands", 3)) + 100;
  testing::SaveFixture(
      flat.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)), avif,
      PictureFormat::Heif,
      VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1)->set("effort", 0));
  const Picture noise = NoisePicture(2000, 1500);
  const fs::path result = dir / "noise.webp";
  const SignalCase cases[] = {
      {"decoding", SIGKILL, [&] { PictureReader(avif.string()).Decode(); },
       "Cannot load \"" + avif.string() +
           "\": the HEIF decoder stopped with signal 9 (Killed): the system may have run out of memory"},
      {"encoding", SIGUSR1, [&] { SavePicture(noise, {}, result.string(), {PictureFormat::Webp, 95}); },
       "Cannot save \"" + result.string() + "\": the WebP encoder stopped with signal 10 (User defined signal 1)"}};
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOnSignal(c), c.failure);
    EXPECT_EQ(testing::ChildProcesses(), std::vector<std::string>{}) << "the worker was not reaped";
    EXPECT_FALSE(fs::exists(result));
  }
  fs::remove(avif);
  EXPECT_TRUE(fs::is_empty(dir.path())) << "a temporary file was left";
}

}  // namespace
}  // namespace orvex
