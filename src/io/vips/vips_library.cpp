#include "io/vips/vips_library.h"

#include <vips/vips.h>

#include <array>
#include <cstdlib>

#include "support/error.h"

namespace orvex::vips_codec {
namespace {

// The loaders of the formats Orvex reads; each name covers its file, buffer and source
// variants. Everything else libvips can load (ImageMagick, PDF, SVG, OpenSlide, FITS,
// MATLAB, raw, vips, CSV, matrix ...) is blocked: none of it is meant for files from
// outside.
constexpr std::array<const char*, 5> kAllowedLoaders{
    "VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadTiff",
    "VipsForeignLoadWebp", "VipsForeignLoadHeif",
};

// libvips and the libraries under it report through GLib's log under its domain; a
// command-line tool and a window must not print there. A failure's text reaches the user
// through the error buffer, inside the Error that names the file.
void DropMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

std::string Start() {
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
                    DropMessage, nullptr);
  if (VIPS_INIT("orvex") != 0) return TakeVipsError();
  // Its threads are ended and joined when the process ends, before the exit handlers
  // that run after this one (LeakSanitizer's in the sanitizer build) look at the threads;
  // an idle thread of its pool ending of its own meanwhile crashes that look.
  std::atexit([] { vips_shutdown(); });
  vips_cache_set_max(0);
  vips_block_untrusted_set(TRUE);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* loader : kAllowedLoaders) vips_operation_block_set(loader, FALSE);
  return {};
}

}  // namespace

void RequireVips() {
  // The one piece of mutable process state in Orvex: libvips cannot be started twice nor
  // stopped and started again, so its start is remembered, failure included.
  static const std::string failure = Start();
  if (!failure.empty()) throw Error("the photo library libvips cannot start: " + failure);
}

std::string TakeVipsError() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  // A line from each layer that saw the failure, each ending in a line break.
  std::string line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += "; ";
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  return line.empty() ? "libvips gave no reason" : line;
}

void ClearVipsError() { vips_error_clear(); }

ThreadBuffersRelease::~ThreadBuffersRelease() { vips_thread_shutdown(); }

}  // namespace orvex::vips_codec
