#include "io/photo_codec_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex {
namespace {

constexpr const char* kModuleName = "orvex-photo-codec.so";

std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) throw Error("the program's own folder cannot be found (" + SystemErrorText(errno) + ")");
  std::string program(path.data(), static_cast<std::size_t>(length));
  return program.substr(0, program.rfind('/'));
}

// The codec, or why there is none.
struct Loaded {
  const PhotoCodec* codec = nullptr;
  std::string failure;
};

Loaded Load() {
  std::string folder;
  try {
    folder = ProgramFolder();
  } catch (const Error& e) {
    return {nullptr, e.what()};
  }
  const std::array<std::string, 2> folders{folder, folder + "/" ORVEX_PHOTO_CODEC_DIR};
  std::vector<std::string> failures;
  for (const std::string& candidate : folders) {
    const std::string path = candidate + "/" + kModuleName;
    if (access(path.c_str(), F_OK) != 0) continue;
    // Never unloaded: libvips registers types with GLib that must outlive any use.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
      // Most often a library it needs is missing (libvips42 on Debian).
      failures.emplace_back(dlerror());
      continue;
    }
    const auto entry = reinterpret_cast<PhotoCodecEntry>(dlsym(module, "orvex_photo_codec"));
    if (const PhotoCodec* codec = entry ? entry(kPhotoCodecInterface) : nullptr) return {codec, {}};
    failures.push_back(path + " belongs to another version of Orvex");
  }
  if (failures.empty())
    failures.push_back(std::string(kModuleName) + " is neither in " + folders[0] + " nor in " + folders[1]);
  std::string text;
  for (const std::string& failure : failures) text += (text.empty() ? "" : "; ") + failure;
  return {nullptr, text};
}

}  // namespace

const PhotoCodec& PhotoCodecModule() {
  // Loaded once per process, and a failure remembered: the module does not appear later.
  static const Loaded loaded = Load();
  if (!loaded.codec) throw Error(loaded.failure);
  return *loaded.codec;
}

}  // namespace orvex
