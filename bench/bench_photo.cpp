/*
 * Loads a picture file into float planes and cuts square benchmark inputs out of them. A caller
 * loads the photograph once and passes the same planes for each size it wants.
 */
#include "bench_photo.h"

#include <algorithm>
#include <cstdint>

#include "io/picture.h"
#include "io/picture_file.h"
#include "io/picture_planes.h"

namespace orvex::bench {

FloatPlaneSet LoadPhoto(const std::string& file_name) {
  const Picture picture = LoadPicture(file_name);
  FloatPlaneSet planes(picture.width(), picture.height());
  CopyPictureToPlanes(picture, planes);
  return planes;
}

FloatPlaneSet SquareFromPhoto(const FloatPlaneSet& photo, int size) {
  // For a 1000 x 700 photograph and size 128 the factor is 5, so a 640-pixel square is cut at left
  // 180, top 30.
  const int factor = std::min(photo.width(), photo.height()) / size;
  if (factor < 1) return {};
  const int left = (photo.width() - size * factor) / 2;
  const int top = (photo.height() - size * factor) / 2;
  FloatPlaneSet square(size, size);
  for (int c = 0; c < FloatPlaneSet::kChannels; ++c)
    for (int x = 0; x < size; ++x)
      for (int y = 0; y < size; ++y) {
        std::int64_t sum = 0;
        for (int i = 0; i < factor; ++i)
          for (int j = 0; j < factor; ++j)
            sum += static_cast<std::int64_t>(photo.at(c, left + x * factor + i, top + y * factor + j));
        square.at(c, x, y) = static_cast<float>(sum / (std::int64_t{factor} * factor));
      }
  return square;
}

}  // namespace orvex::bench
