#include "io/vips/vips_source.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace orvex::vips_codec {

// What the callbacks work on. The source holds it (through the signal's data) as long
// as libvips holds the source, which an image decoded on demand does after our reader
// object may be gone.
struct SourceOverBytes::State {
  std::shared_ptr<const ByteSource> bytes;
  std::int64_t position = 0;
  std::exception_ptr failure;
};

namespace {

using StateHandle = std::shared_ptr<SourceOverBytes::State>;

gint64 OnRead(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
  auto& state = **static_cast<StateHandle*>(data);
  if (state.failure || length < 0) return -1;
  const auto size = static_cast<std::int64_t>(state.bytes->size());
  const std::int64_t count = std::clamp<std::int64_t>(size - state.position, 0, length);
  try {
    state.bytes->ReadAt(static_cast<std::uint64_t>(state.position),
                        std::span(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(count)));
  } catch (...) {
    // Nothing may be thrown through libvips's C frames.
    state.failure = std::current_exception();
    return -1;
  }
  state.position += count;
  return count;
}

gint64 OnSeek(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
  auto& state = **static_cast<StateHandle*>(data);
  const auto size = static_cast<std::int64_t>(state.bytes->size());
  std::int64_t target = -1;
  if (whence == SEEK_SET) target = offset;
  else if (whence == SEEK_CUR) target = state.position + offset;
  else if (whence == SEEK_END) target = size + offset;
  if (target < 0 || target > size) return -1;
  state.position = target;
  return target;
}

void ForgetState(gpointer data, GClosure*) { delete static_cast<StateHandle*>(data); }

}  // namespace

SourceOverBytes::SourceOverBytes(std::shared_ptr<const ByteSource> bytes)
    : state_(std::make_shared<State>()), source_(VIPS_SOURCE(vips_source_custom_new())) {
  state_->bytes = std::move(bytes);
  GObject* object = G_OBJECT(source_.get_source());
  // Each connection holds the state; the last one released with the source frees it.
  g_signal_connect_data(object, "read", G_CALLBACK(OnRead), new StateHandle(state_), ForgetState,
                        GConnectFlags{});
  g_signal_connect_data(object, "seek", G_CALLBACK(OnSeek), new StateHandle(state_), ForgetState,
                        GConnectFlags{});
}

void SourceOverBytes::ThrowIfReadFailed() const {
  if (state_->failure) std::rethrow_exception(state_->failure);
}

}  // namespace orvex::vips_codec
