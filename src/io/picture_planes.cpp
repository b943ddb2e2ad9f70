#include "io/picture_planes.h"

#include <algorithm>
#include <array>

#include "support/parallel_tasks.h"

namespace orvex {
namespace {

// Pixels move between the picture's rows and the planes' columns a band of rows at a
// time: a column's part of the band is one run of consecutive values, and the band's rows
// stay in the cache while the columns go by. Pixel by pixel, every value would be a cache
// line (and with 4 KiB pages a page) of its own.
constexpr int kBandRows = 16;

// A task is a few bands: a few milliseconds of copying.
constexpr int kBandsPerTask = 8;

// band(top, rows) for every band of `height` rows, on `threads` worker threads.
template <typename BandWork>
void ForEachBand(int height, int threads, const CancellationToken* cancel, const BandWork& band) {
  constexpr int kTaskRows = kBandRows * kBandsPerTask;
  const int tasks = (height + kTaskRows - 1) / kTaskRows;
  const auto task = [&](int t) {
    const int end = std::min(height, (t + 1) * kTaskRows);
    for (int top = t * kTaskRows; top < end; top += kBandRows) band(top, std::min(kBandRows, end - top));
    return !cancel || !cancel->IsCancelled();
  };
  static_cast<void>(RunTasks(tasks, ThreadsFor(threads), task, [](int) {}));
}

template <typename T>
void CopyIntoPlanes(const Picture& picture, PlaneSet<T>& planes, int threads, const CancellationToken* cancel) {
  const int width = picture.width();
  ForEachBand(picture.height(), threads, cancel, [&](int top, int band) {
    std::array<const std::uint8_t*, kBandRows> rows{};
    for (int i = 0; i < band; ++i) rows[i] = picture.row(top + i);
    for (int x = 0; x < width; ++x) {
      T* blue = planes.column(0, x) + top;
      T* green = planes.column(1, x) + top;
      T* red = planes.column(2, x) + top;
      for (int i = 0; i < band; ++i) {
        const std::uint8_t* pixel = rows[i] + 3 * static_cast<std::size_t>(x);
        blue[i] = static_cast<T>(pixel[0]);
        green[i] = static_cast<T>(pixel[1]);
        red[i] = static_cast<T>(pixel[2]);
      }
    }
  });
}

// The values must lie in 0..255: they are packed as a colour reference (red + 256 *
// green + 65536 * blue), as a picture's pixel write takes them, without clamping.
template <typename T>
void CopyOutOfPlanes(const PlaneSet<T>& planes, int width, int height, Picture& picture, int threads,
                     const CancellationToken* cancel) {
  if (width <= 0 || height <= 0) return;
  std::uint8_t* const first_row = picture.row(0);
  const std::size_t bytes_per_line = picture.bytes_per_line();
  ForEachBand(height, threads, cancel, [&](int top, int band) {
    std::array<std::uint8_t*, kBandRows> rows{};
    for (int i = 0; i < band; ++i) rows[i] = first_row + static_cast<std::size_t>(top + i) * bytes_per_line;
    for (int x = 0; x < width; ++x) {
      const T* blue = planes.column(0, x) + top;
      const T* green = planes.column(1, x) + top;
      const T* red = planes.column(2, x) + top;
      for (int i = 0; i < band; ++i) {
        const std::int32_t colour = red[i] + 256 * green[i] + 65536 * blue[i];
        std::uint8_t* pixel = rows[i] + 3 * static_cast<std::size_t>(x);
        pixel[0] = static_cast<std::uint8_t>(colour >> 16);
        pixel[1] = static_cast<std::uint8_t>(colour >> 8);
        pixel[2] = static_cast<std::uint8_t>(colour);
      }
    }
  });
}

}  // namespace

void CopyPictureToPlanes(const Picture& picture, FloatPlaneSet& planes, int threads,
                         const CancellationToken* cancel) {
  CopyIntoPlanes(picture, planes, threads, cancel);
}

void CopyPictureToPlanes(const Picture& picture, LevelPlaneSet& planes, int threads,
                         const CancellationToken* cancel) {
  CopyIntoPlanes(picture, planes, threads, cancel);
}

void CopyPlanesToPicture(const IntPlaneSet& planes, int width, int height, Picture& picture, int threads,
                         const CancellationToken* cancel) {
  CopyOutOfPlanes(planes, width, height, picture, threads, cancel);
}

void CopyPlanesToPicture(const LevelPlaneSet& planes, int width, int height, Picture& picture, int threads,
                         const CancellationToken* cancel) {
  CopyOutOfPlanes(planes, width, height, picture, threads, cancel);
}

}  // namespace orvex
