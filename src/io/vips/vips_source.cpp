#include "io/vips/vips_source.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <span>
#include <utility>

namespace orvex::vips_codec {

// What the callbacks work on. The source holds it (through the signal's data) as long
// as libvips holds the source, which an image decoded on demand does after our reader
// object may be gone.
struct SourceOverBytes::State {
  std::shared_ptr<const ByteSource> bytes;
  std::int64_t position = 0;
  std::exception_ptr failure;
  // Set while a decoding runs, read on libvips's and the libraries' threads; the stop
  // point is set before the token is published.
  std::atomic<const CancellationToken*> cancel{nullptr};
  StopPoint stop_point = StopPoint::NextRead;
  // Whether the last call asked where the source stands. The loaders read from one
  // thread at a time (libheif's tile threads under a lock of its own).
  bool after_position_query = false;

  bool Stopped(StopPoint at) const {
    const CancellationToken* token = cancel.load(std::memory_order_acquire);
    return token && stop_point == at && token->IsCancelled();
  }
};

namespace {

using StateHandle = std::shared_ptr<SourceOverBytes::State>;
using StopPoint = SourceOverBytes::StopPoint;

gint64 OnRead(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
  auto& state = **static_cast<StateHandle*>(data);
  state.after_position_query = false;
  if (state.failure || length < 0) return -1;
  // A stop is no failure of the file: nothing is remembered, and the decoding that asked
  // for the bytes ends as stopped.
  if (state.Stopped(StopPoint::NextRead)) return -1;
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
  // libvips's HEIF reader checks that the file reaches a size by asking where it stands,
  // seeking to that size and back: only that seek to the size is refused, so that a
  // stop coming between the check and the reading it allowed fails nothing.
  const bool size_check = std::exchange(state.after_position_query, whence == SEEK_CUR && offset == 0) &&
                          whence == SEEK_SET;
  if (size_check && state.Stopped(StopPoint::NextSizeCheck)) return -1;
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

SourceOverBytes::StoppedReading::StoppedReading(std::shared_ptr<State> state, const CancellationToken& cancel,
                                                StopPoint point)
    : state_(std::move(state)) {
  state_->stop_point = point;
  state_->cancel.store(&cancel, std::memory_order_release);
}

SourceOverBytes::StoppedReading::~StoppedReading() { state_->cancel.store(nullptr, std::memory_order_release); }

void SourceOverBytes::ThrowIfReadFailed() const {
  if (state_->failure) std::rethrow_exception(state_->failure);
}

}  // namespace orvex::vips_codec
