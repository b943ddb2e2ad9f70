#pragma once

#include <climits>
#include <cstddef>
#include <string>

#include "support/cancellation.h"

namespace orvex::cli {

// The longest line a list may have: the longest path the system takes. A longer line is
// no name, and a "list" without line ends (/dev/zero, a disk image) must not fill memory.
inline constexpr std::size_t kLongestListLine = PATH_MAX;

// A list of names read line by line from a file descriptor, only as far as asked, in a way
// that a cancellation stops within a fraction of a second however the reading waits (a
// FIFO with no writer, a pipe that says nothing, a slow network file system).
class ListReader {
 public:
  enum class Read {
    Line,       // `line` holds the next line, without its line end
    End,        // nothing more
    TooLong,    // the next line is longer than kLongestListLine
    Broken,     // the system failed to read it: error() says why
    Cancelled,  // the token was cancelled while waiting
  };

  // Opens the file `path` without waiting for a FIFO's writer; throws orvex::Error naming
  // it when it cannot be read or is a folder.
  static ListReader Open(const std::string& path);
  // Reads from `fd`, which stays open and whose flags are left as they are (standard input).
  static ListReader Borrowing(int fd);

  ListReader(ListReader&& other) noexcept;
  ListReader& operator=(ListReader&& other) noexcept;
  ListReader(const ListReader&) = delete;
  ListReader& operator=(const ListReader&) = delete;
  ~ListReader();

  Read NextLine(std::string& line, const CancellationToken& cancel);
  int error() const { return error_; }
  // Whether it reads a regular file, whose lines are there to be read without waiting for
  // a writer.
  bool ReadsAFile() const;

 private:
  ListReader(int fd, bool owned) : fd_(fd), owned_(owned) {}
  // Waits for the descriptor to have data, looking at `cancel` between short waits; reads
  // what it has. False when cancelled or broken.
  bool Fill(const CancellationToken& cancel, Read& outcome);

  int fd_ = -1;
  bool owned_ = false;
  std::string buffer_;
  std::size_t start_ = 0;  // of the next line in buffer_
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace orvex::cli
