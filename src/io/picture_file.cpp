#include "io/picture_file.h"

#include <algorithm>
#include <vector>

#include "io/bmp_file.h"
#include "io/bmp_format.h"
#include "io/input_file.h"
#include "io/picture_reduce.h"
#include "io/replacing_file.h"

namespace orvex {

Picture LoadPicture(const std::string& path) { return ReadBmp(InputFile(path), path); }

BoundedPicture LoadPictureWithin(const std::string& path, int max_width, int max_height) {
  Picture full = LoadPicture(path);
  BoundedPicture bounded;
  bounded.full_width = full.width();
  bounded.full_height = full.height();
  const int factor = ReductionFactor(full.width(), full.height(), max_width, max_height);
  bounded.picture = factor > 1 ? ReducePicture(full, factor) : std::move(full);
  return bounded;
}

bool IsReadablePicture(const std::string& path) {
  try {
    const InputFile file(path);
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kBmpHeadBytes)));
    file.ReadAt(0, head);
    ProbeBmpHeaders(head, file.size(), path);
    return true;
  } catch (...) {
    return false;
  }
}

void SavePicture(const Picture& picture, const std::string& path) {
  ReplacingFile file(path);
  EncodeBmp24(picture, [&](std::span<const std::uint8_t> bytes) { file.Write(bytes); });
  file.Commit();
}

}  // namespace orvex
