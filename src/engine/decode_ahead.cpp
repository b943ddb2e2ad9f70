/*
 * Runs the reader's Decode on a std::async thread and hands the outcome over through a future;
 * format and size are copied out first, since the reader itself moves into the task.
 */
#include "engine/decode_ahead.h"

#include <chrono>
#include <utility>

namespace orvex {

DecodeAhead::DecodeAhead(std::string source_path, PictureReader reader, const CancellationToken& run)
    : source_path_(std::move(source_path)),
      format_(reader.format()),
      width_(reader.width()),
      height_(reader.height()),
      cancel_(&run) {
  // Started in the body, once cancel_ and the other members are built. The task holds `this`, so
  // the object must stay where it is.
  decoded_ = std::async(std::launch::async,
                        [this, reader = std::move(reader)]() mutable { return reader.Decode(cancel_); });
}

DecodeAhead::~DecodeAhead() {
  cancel_.Cancel();
  // Take's get leaves the future invalid, and wait needs a valid one.
  if (decoded_.valid()) decoded_.wait();
}

bool DecodeAhead::Matches(const PictureReader& reader) const {
  return reader.format() == format_ && reader.width() == width_ && reader.height() == height_;
}

bool DecodeAhead::Done() const { return decoded_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

std::optional<LoadedPicture> DecodeAhead::Take() { return decoded_.get(); }

}  // namespace orvex
