#include "io/picture_planes.h"

#include <algorithm>
#include <array>

#include "support/index_size.h"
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

// Has the system give the planes their pages, a slice at a time, looking at `cancel`
// between slices; false when it was set. The rows of a band are written across every
// column, so the first band would meet every page of the planes and have them all
// zero-filled at once: 768 MB at 256 megapixels, the better part of a second that no stop
// reaches. The byte written on each page is one the copy writes again.
template <typename T>
bool TouchPlanes(PlaneSet<T>& planes, int threads, const CancellationToken* cancel) {
  constexpr std::size_t kSliceBytes = std::size_t{2} << 20;
  constexpr std::size_t kPageBytes = 4096;
  const std::size_t plane_bytes = planes.channel(0).values().size_bytes();
  const std::size_t slices_per_plane = (plane_bytes + kSliceBytes - 1) / kSliceBytes;
  const auto slices = static_cast<int>(slices_per_plane * PlaneSet<T>::kChannels);
  return RunTasks(
      slices, ThreadsFor(threads),
      [&](int slice) {
        if (cancel && cancel->IsCancelled()) return false;
        const std::span<T> values = planes.channel(static_cast<int>(Size(slice) / slices_per_plane)).values();
        auto* bytes = reinterpret_cast<volatile std::uint8_t*>(values.data());
        const std::size_t first = Size(slice) % slices_per_plane * kSliceBytes;
        const std::size_t end = std::min(plane_bytes, first + kSliceBytes);
        for (std::size_t at = first; at < end; at += kPageBytes) bytes[at] = 0;
        return true;
      },
      [](int) {});
}

template <typename T>
void CopyIntoPlanes(const Picture& picture, PlaneSet<T>& planes, int threads, const CancellationToken* cancel) {
  const int width = picture.width();
  if (!TouchPlanes(planes, threads, cancel)) return;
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
