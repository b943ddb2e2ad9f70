#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <QImage>

namespace orvex {

// A 24-bit picture in memory: rows from the top, 3 bytes a pixel in the order blue,
// green, red, as in a 24-bit bitmap row. Bitmaps of other depths are converted on
// loading; saving always writes a 24-bit uncompressed bitmap.
class Picture {
 public:
  Picture() = default;
  Picture(int width, int height);

  // Throws orvex::Error naming the file and the fault: missing, unreadable, not a bitmap,
  // truncated, or a header that does not fit the file.
  static Picture Load(const std::string& file_name);

  // Load without the file: `file` holds the bytes of a bitmap file, `file_name` is only
  // used in error messages.
  static Picture Decode(std::span<const std::uint8_t> file, const std::string& file_name);

  // Writes to a temporary file beside `file_name` and renames it over the final name only
  // once complete, so an existing file is replaced whole or not at all.
  void Save(const std::string& file_name) const;

  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  bool isNull() const { return image_.isNull(); }

  // Rows lie this many bytes apart, so that row(0) + y * bytes_per_line() is row(y).
  std::size_t bytes_per_line() const { return static_cast<std::size_t>(image_.bytesPerLine()); }

  const std::uint8_t* row(int y) const { return image_.constScanLine(y); }
  // Writing to a picture that shares its pixels with copies of it first gives it pixels
  // of its own, as copying a QImage would, only on huge pages.
  std::uint8_t* row(int y) {
    if (!image_.isDetached() && !image_.isNull()) TakeOwnPixels();
    return image_.scanLine(y);
  }

  // `colour` is red + 256 * green + 65536 * blue, the layout of a colour reference.
  void SetPixel(int x, int y, std::int32_t colour) {
    std::uint8_t* p = row(y) + 3 * static_cast<std::size_t>(x);
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
  }

 private:
  explicit Picture(QImage image) : image_(std::move(image)) {}
  void TakeOwnPixels();

  QImage image_;  // QImage::Format_BGR888 over ZeroedMemory
};

}  // namespace orvex
