#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "planes/plane_set.h"

namespace orvex::testing {

using Bgr = std::array<std::uint8_t, 3>;

// A 24-bit bitmap file written byte by byte here, independently of the program's own
// encoder. `pixels` are given top row first, left to right.
std::vector<std::uint8_t> HandMadeBmp24(int width, int height, const std::vector<Bgr>& pixels,
                                        bool top_down = false);

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// Decodes a 24-bit uncompressed bitmap (either orientation) to top-first pixels, again
// without the program's loader.
struct DecodedBmp {
  int width = 0;
  int height = 0;
  std::vector<Bgr> pixels;
};
DecodedBmp DecodeBmp24(const std::vector<std::uint8_t>& file);

// Pixels with a photo's mix of smooth areas and edges, reproducible from `seed`.
std::vector<Bgr> PhotoLikePixels(int width, int height, unsigned seed);

// Float planes of whole numbers 0..255 (or arbitrary fractions) from `seed`.
FloatPlaneSet RandomPlanes(int width, int height, unsigned seed, bool whole_numbers = true);

// A distance table of random weights in [0, 1) from `seed`, the origin's included, which
// a table's users must ignore.
Plane<float> RandomWeights(int width, int height, unsigned seed);

// A fresh directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace orvex::testing
