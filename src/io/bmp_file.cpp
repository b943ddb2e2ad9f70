/*
 * Reads bitmaps from a byte source into a picture and writes pictures out as 24-bit bitmaps.
 * Reading goes in two steps: the head of the file is turned into checked facts, then those facts
 * size the picture and the buffer, and the pixel data are read and decoded. Writing sends the
 * headers first and then the rows, bottom row first, in chunks.
 */
#include "io/bmp_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "io/bmp_decode.h"
#include "io/bmp_format.h"
#include "io/load_error.h"
#include "planes/zeroed_memory.h"

namespace orvex {

BmpHeaderFacts ProbeBmp(const ByteSource& file, const std::string& file_name) {
  // The buffer shrinks to the file when that is shorter than the head. The full file size is
  // passed on separately, because the header checks compare against it.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kBmpHeadBytes)));
  file.ReadAt(0, head);
  return ProbeBmpHeaders(head, file.size(), file_name);
}

// `facts` must come from ProbeBmp on the same file: its offset, sizes and stride are used here
// without another check.
Picture DecodeProbedBmp(const ByteSource& file, const BmpHeaderFacts& facts, const std::string& file_name) {
  Picture picture;
  // Optional so that the buffer can be allocated inside the try block and still be used after it.
  std::optional<ZeroedMemory> data;
  try {
    // Starts as zeros, which is what pixels that run-length codes skip keep.
    picture = Picture(facts.width, facts.height);
    // Huge pages for the pixel data too: it is as large as the picture.
    data.emplace(facts.pixel_bytes_used);
  } catch (const std::bad_alloc&) {
    throw LoadError(file_name, "not enough memory for " + std::to_string(facts.width) + " x " +
                                   std::to_string(facts.height) + " pixels");
  }
  const std::span<std::uint8_t> pixel_data(static_cast<std::uint8_t*>(data->data()), facts.pixel_bytes_used);
  file.ReadAt(facts.pixel_offset, pixel_data);
  DecodeBmpPixels(pixel_data, facts, file_name, {picture.row(0), picture.bytes_per_line()});
  return picture;
}

Picture ReadBmp(const ByteSource& file, const std::string& file_name) {
  return DecodeProbedBmp(file, ProbeBmp(file, file_name), file_name);
}

Picture DecodeBmp(std::span<const std::uint8_t> file, const std::string& file_name) {
  // The temporary source lives until ReadBmp returns, which is long enough because the picture is
  // returned by value.
  return ReadBmp(MemorySource(file), file_name);
}

void EncodeBmp24(const Picture& picture, const std::function<void(std::span<const std::uint8_t>)>& write,
                 BmpPixelsPerMetre resolution) {
  const int width = picture.width();
  const int height = picture.height();
  const std::size_t stride = picture.bytes_per_line();
  std::array<std::uint8_t, kBmp24HeaderBytes> header{};
  WriteBmp24Headers(header.data(), width, height, stride, resolution);
  write(header);

  constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
  // At least one row goes into a chunk even when a row is larger than that. A stride of 3000 bytes
  // gives 262144 / 3000 = 87 rows. The inner maximum avoids dividing by a zero stride.
  const std::size_t rows_per_chunk = std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(stride, 1));
  std::vector<std::uint8_t> chunk(rows_per_chunk * stride, 0);
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width);
  // `stored` counts rows in file order. With 100 rows and 87 to a chunk, the first chunk holds
  // picture rows 99 down to 13 and the second rows 12 down to 0.
  for (int stored = 0; stored < height;) {
    const int rows = static_cast<int>(std::min<std::size_t>(rows_per_chunk, static_cast<std::size_t>(height - stored)));
    // Copied row by row rather than handed over whole, so that the padding written is
    // always zero whatever the picture's rows hold beyond their pixels.
    for (int i = 0; i < rows; ++i)
      std::memcpy(chunk.data() + static_cast<std::size_t>(i) * stride, picture.row(height - 1 - stored - i),
                  row_bytes);
    write(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(rows) * stride));
    stored += rows;
  }
}

}  // namespace orvex
