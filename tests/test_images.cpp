/*
 * Makes the pictures, planes and scratch directories the tests work on, and reads results back. A
 * photo goes from PhotoLikePixels through HandMadeBmp24 to WriteFile; a saved result returns
 * through ReadFile and DecodeBmp24. Writer and decoder share one layout: rows padded to four bytes
 * and stored bottom first unless the height is negative. Each generator seeds its own engine, so
 * equal arguments give equal data within a build.
 */
#include "test_images.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace orvex::testing {
namespace {

// Least significant byte first, as bitmaps store numbers, whatever the host's byte order. The four
// bytes must already exist in `out`.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) {
  // The top byte is widened to unsigned first: it would otherwise be promoted to int, and a value
  // of 128 or more shifted by 24 would not fit.
  return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> HandMadeBmp24(int width, int height, const std::vector<Bgr>& pixels,
                                        bool top_down) {
  // Rounds the row up to a multiple of four: 3 pixels are 9 bytes, stored as 12.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> file(54 + stride * height, 0xEE);  // padding bytes are junk on purpose
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 2, static_cast<std::uint32_t>(file.size()));
  Put32(file, 6, 0);
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, static_cast<std::uint32_t>(width));
  Put32(file, 22, static_cast<std::uint32_t>(top_down ? -height : height));
  file[26] = 1;
  file[27] = 0;
  file[28] = 24;
  file[29] = 0;
  for (std::size_t at = 30; at < 54; ++at) file[at] = 0;
  for (int y = 0; y < height; ++y) {
    // Bottom-up, the top row of a picture 3 high is stored as row 2.
    const int stored_row = top_down ? y : height - 1 - y;
    for (int x = 0; x < width; ++x) {
      const Bgr& p = pixels[static_cast<std::size_t>(y) * width + x];
      std::copy(p.begin(), p.end(), file.begin() + 54 + stored_row * stride + 3 * x);
    }
  }
  return file;
}

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream's failure state persists, so one check covers a failed open as well as a failed
  // write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DecodedBmp DecodeBmp24(const std::vector<std::uint8_t>& file) {
  // The size is tested first, which keeps the fixed header offsets in range.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24)
    throw std::runtime_error("not a 24-bit bitmap");
  DecodedBmp out;
  out.width = static_cast<int>(Get32(file, 18));
  // Read as signed, because a negative height marks rows stored top first.
  const auto raw_height = static_cast<std::int32_t>(Get32(file, 22));
  out.height = raw_height < 0 ? -raw_height : raw_height;
  const std::size_t offset = Get32(file, 10);
  const std::size_t stride = (static_cast<std::size_t>(out.width) * 3 + 3) / 4 * 4;
  if (file.size() < offset + stride * out.height) throw std::runtime_error("truncated bitmap");
  for (int y = 0; y < out.height; ++y) {
    const int stored_row = raw_height < 0 ? y : out.height - 1 - y;
    for (int x = 0; x < out.width; ++x) {
      const std::size_t at = offset + stored_row * stride + 3 * x;
      out.pixels.push_back({file[at], file[at + 1], file[at + 2]});
    }
  }
  return out;
}

std::vector<Bgr> PhotoLikePixels(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  std::vector<Bgr> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Gives the picture hard edges: at width 30 the patch covers columns 11 to 19, over a ramp
      // that starts at 40.
      const bool bright_patch = x > width / 3 && x < 2 * width / 3 && y > height / 4;
      const int base = bright_patch ? 190 : 40 + 100 * x / std::max(1, width);
      Bgr p;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>(std::clamp(base + 20 * c - 20 + noise(random), 0, 255));
      pixels.push_back(p);
    }
  }
  return pixels;
}

FloatPlaneSet RandomPlanes(int width, int height, unsigned seed, bool whole_numbers) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> level(0.0f, 255.0f);
  FloatPlaneSet planes(width, height);
  for (int c = 0; c < 3; ++c)
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        // One engine feeds channels, then columns, then rows; changing the loop order would move
        // every value and alter the data behind a seed.
        const float v = level(random);
        planes.at(c, x, y) = whole_numbers ? std::floor(v) : v;
      }
  return planes;
}

Plane<float> RandomWeights(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> weight(0.0f, 1.0f);
  Plane<float> table(width, height);
  for (float& w : table.values()) w = weight(random);
  return table;
}

TempDir::TempDir() {
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("orvex-test-" + std::to_string(entropy()));
    // Returns false when the directory already exists, so another owner's directory is never
    // adopted and later deleted; a new name is drawn instead.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, so a file still in use cannot end
  // the test program from a destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace orvex::testing
