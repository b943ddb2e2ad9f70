/*
 * Walks a PNG's chunks from just past the signature, eight header bytes at a time, until pHYs
 * gives a density or something rules one out: IDAT, IEND, an unusable pHYs or the end of the
 * source.
 */
#include "io/png_density.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace orvex {
namespace {

// Each byte is widened before its shift, since a plain int would have 128 << 24 reach its sign
// bit.
std::uint32_t BigEndian(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

constexpr std::uint64_t kSignatureBytes = 8;
constexpr std::uint8_t kUnitMetre = 1;

}  // namespace

std::optional<PngDensity> ReadPngDensity(const ByteSource& png) {
  // Chunks follow the signature: length (4), type (4), data, check sum (4). pHYs comes
  // before the first IDAT, if at all.
  for (std::uint64_t at = kSignatureBytes; at + 8 <= png.size();) {
    std::array<std::uint8_t, 8> head{};
    png.ReadAt(at, head);
    const std::uint32_t length = BigEndian(head.data());
    const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
    if (type == "IDAT" || type == "IEND") return std::nullopt;
    if (type == "pHYs") {
      std::array<std::uint8_t, 9> data{};
      if (length != data.size() || at + 8 + data.size() > png.size()) return std::nullopt;
      png.ReadAt(at + 8, data);
      const std::uint32_t x = BigEndian(data.data());
      const std::uint32_t y = BigEndian(data.data() + 4);
      if (data[8] != kUnitMetre || x == 0 || y == 0) return std::nullopt;
      return PngDensity{static_cast<double>(x), static_cast<double>(y)};
    }
    // 12 covers length, type and check sum: a first chunk with 13 data bytes moves `at` from 8 to
    // 33. The 64-bit sum cannot wrap on a huge length.
    at += std::uint64_t{12} + length;
  }
  return std::nullopt;
}

}  // namespace orvex
