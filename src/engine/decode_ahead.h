#pragma once

#include <future>
#include <optional>
#include <string>

#include "io/picture_file.h"
#include "support/cancellation.h"

namespace orvex {

// The picture of the run's next job, decoded on a thread of its own while the run computes
// the one before it: a 12-megapixel JPEG takes about 0.3 s of one core to decode, a
// stretch in which the other core of a two-core machine would wait. The job takes the
// picture at its turn (Take), so that its failure, like everything else about it, is told
// there and then.
class DecodeAhead {
 public:
  // Starts decoding the picture whose header `reader` has read, named `source_path` by the
  // job; `run` stops it as it stops the run. Throws std::system_error when the system
  // refuses the thread.
  DecodeAhead(std::string source_path, PictureReader reader, const CancellationToken& run);
  // Stops the decoding if it still goes on, and waits for it: what it made is dropped.
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  const std::string& source_path() const { return source_path_; }
  // Whether the picture is the one a header read at the job's turn describes: the file may
  // have been replaced in between.
  bool Matches(const PictureReader& reader) const;
  bool HasSize(int width, int height) const { return width_ == width && height_ == height; }

  // Whether the decoding is over, so that Take would not wait.
  bool Done() const;
  // Waits for the decoding: the picture, or nothing when it was stopped; what it threw is
  // thrown here. Once.
  std::optional<LoadedPicture> Take();

 private:
  std::string source_path_;
  PictureFormat format_;
  int width_;
  int height_;
  CancellationToken cancel_;
  std::future<std::optional<LoadedPicture>> decoded_;
};

}  // namespace orvex
