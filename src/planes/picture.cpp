#include "planes/picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "planes/bmp_decode.h"
#include "planes/bmp_format.h"
#include "planes/zeroed_memory.h"
#include "support/error.h"

namespace orvex {
namespace {

QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

// A picture of zeros on ZeroedMemory (huge pages for a photograph's pixels), released with
// the last QImage that shares it. Null when there is no pixel or no memory for them.
QImage ZeroedImage(int width, int height) {
  if (width <= 0 || height <= 0) return QImage();
  // QImage's own row length for 24 bits: scan lines aligned to 32 bits.
  const std::size_t row_bytes = Bmp24RowStride(width);
  std::unique_ptr<ZeroedMemory> memory;
  try {
    memory = std::make_unique<ZeroedMemory>(row_bytes * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return QImage();
  }
  QImage image(
      static_cast<uchar*>(memory->data()), width, height, static_cast<qsizetype>(row_bytes),
      QImage::Format_BGR888, [](void* owner) { delete static_cast<ZeroedMemory*>(owner); },
      memory.get());
  if (!image.isNull()) memory.release();
  return image;
}

}  // namespace

Picture::Picture(int width, int height) : image_(ZeroedImage(width, height)) {
  if (image_.isNull() && width > 0 && height > 0)
    throw Error("Not enough memory for a picture of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels");
}

void Picture::TakeOwnPixels() {
  QImage own = ZeroedImage(image_.width(), image_.height());
  // Out of memory: let QImage make its copy, or fail, as it would have anyway.
  if (own.isNull()) {
    image_.detach();
    return;
  }
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(image_.width());
  for (int y = 0; y < image_.height(); ++y)
    std::memcpy(own.scanLine(y), image_.constScanLine(y), row_bytes);
  image_ = std::move(own);
}

Picture Picture::Load(const std::string& file_name) {
  const QString path = ToQString(file_name);
  const QFileInfo info(path);
  if (!info.exists()) throw BmpLoadError(file_name, "the file does not exist");
  if (info.isDir()) throw BmpLoadError(file_name, "it is a directory, not a bitmap file");
  // A pipe or a device would block the run or never end.
  if (!info.isFile()) throw BmpLoadError(file_name, "it is not a regular file");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw BmpLoadError(file_name, ToStd(file.errorString()));
  // Read into huge pages too: the file is as large as the picture.
  const auto size = static_cast<std::size_t>(std::max<qint64>(file.size(), 0));
  std::optional<ZeroedMemory> bytes;
  try {
    bytes.emplace(size);
  } catch (const std::bad_alloc&) {
    throw BmpLoadError(file_name, "not enough memory to read " + std::to_string(size) + " bytes");
  }
  auto* data = static_cast<std::uint8_t*>(bytes->data());
  std::size_t read = 0;
  while (read < size) {
    const qint64 got = file.read(reinterpret_cast<char*>(data) + read, static_cast<qint64>(size - read));
    if (got < 0) throw BmpLoadError(file_name, ToStd(file.errorString()));
    if (got == 0) break;
    read += static_cast<std::size_t>(got);
  }
  return Decode(std::span<const std::uint8_t>(data, read), file_name);
}

Picture Picture::Decode(std::span<const std::uint8_t> file, const std::string& file_name) {
  const BmpHeaderFacts facts = ProbeBmpHeaders(file, file_name);
  // Starts as zeros, which is what pixels that run-length codes skip keep.
  QImage image = ZeroedImage(facts.width, facts.height);
  if (image.isNull())
    throw BmpLoadError(file_name, "not enough memory for " + std::to_string(facts.width) + " x " +
                                      std::to_string(facts.height) + " pixels");
  DecodeBmpPixels(file, facts, file_name,
                  {image.bits(), static_cast<std::size_t>(image.bytesPerLine())});
  return Picture(std::move(image));
}

void Picture::Save(const std::string& file_name) const {
  QSaveFile out(ToQString(file_name));
  const auto fail = [&](const QString& why) {
    throw Error("Cannot save \"" + file_name + "\": " + ToStd(why));
  };
  const auto write = [&](const std::uint8_t* bytes, std::size_t count) {
    if (out.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(count)) !=
        static_cast<qint64>(count))
      fail(out.errorString());
  };
  // Unbuffered, so that a failed write (a full disk) fails here: Qt 6.4 loses the error
  // of a buffered write flushed by commit() and would rename an empty file over the result.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) fail(out.errorString());
  const std::size_t stride = Bmp24RowStride(width());
  std::array<std::uint8_t, kBmp24HeaderBytes> header{};
  WriteBmp24Headers(header.data(), width(), height(), stride);
  write(header.data(), header.size());

  // The rows bottom-up, a few hundred kilobytes at a time: the whole file at once would be
  // one more picture-sized allocation. Padding bytes stay zero.
  constexpr std::size_t kChunkBytes = std::size_t{256} << 10;
  const std::size_t rows_per_chunk = std::max<std::size_t>(1, kChunkBytes / std::max<std::size_t>(stride, 1));
  std::vector<std::uint8_t> chunk(rows_per_chunk * stride, 0);
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(width());
  for (int stored = 0; stored < height();) {
    const int rows = static_cast<int>(std::min<std::size_t>(rows_per_chunk, static_cast<std::size_t>(height() - stored)));
    for (int i = 0; i < rows; ++i)
      std::memcpy(chunk.data() + static_cast<std::size_t>(i) * stride, row(height() - 1 - stored - i),
                  row_bytes);
    write(chunk.data(), static_cast<std::size_t>(rows) * stride);
    stored += rows;
  }
  if (!out.commit()) fail(out.errorString());
}

}  // namespace orvex
