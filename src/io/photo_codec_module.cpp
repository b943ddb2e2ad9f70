#include "io/photo_codec_module.h"

#include <dlfcn.h>
#include <link.h>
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

// The folder of the file this code was loaded from: the program's, or that of the shared
// object it is linked into (the Python module, whose program is the Python interpreter).
// Whoever chose that file chose the code that runs in it, so the module beside it is no
// less trusted.
std::string CodeFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<const void*>(&CodeFolder), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0 ||
      !map || !map->l_name || map->l_name[0] == '\0')
    return ProgramFolder();
  const std::string file = map->l_name;
  // A relative name was relative to a working folder that may have changed since.
  if (file[0] != '/') throw Error("the folder of " + file + " cannot be told: it was loaded by a relative name");
  return file.substr(0, file.rfind('/'));
}

// The codec, or why there is none.
struct Loaded {
  const PhotoCodec* codec = nullptr;
  std::string failure;
};

Loaded Load() {
  std::string folder;
  try {
    folder = CodeFolder();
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
