#include "io/picture_file.h"

#include "io/bmp_file.h"
#include "io/input_file.h"
#include "io/replacing_file.h"

namespace orvex {

Picture LoadPicture(const std::string& path) { return ReadBmp(InputFile(path), path); }

void SavePicture(const Picture& picture, const std::string& path) {
  ReplacingFile file(path);
  EncodeBmp24(picture, [&](std::span<const std::uint8_t> bytes) { file.Write(bytes); });
  file.Commit();
}

}  // namespace orvex
