/*
 * Takes a list apart into lines, holding no more than one unfinished line and one chunk of it in
 * memory. NextLine hands out what buffer_ already has and calls Fill only when no line end is left
 * in it; Fill polls in short slices, so that a cancelled token is noticed, and appends what one
 * read gives. start_ marks how far the buffer has been handed out, and ended_ tells NextLine that
 * an unfinished rest is the last line. Only a reader that owns its descriptor closes it.
 */
#include "cli/list_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex::cli {
namespace {

// How long a wait for data goes on before the cancellation is looked at again.
constexpr int kWaitSliceMilliseconds = 50;
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

ListReader ListReader::Open(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, deaf to
  // every signal the run takes; the reads wait in poll instead.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error("Cannot read the list \"" + path + "\": " + SystemErrorText(errno));
  // The reader owns the descriptor from here on, so the throw for a folder closes it too.
  ListReader reader(fd, true);
  struct stat status{};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
    throw Error("Cannot read the list \"" + path + "\": it is a folder, not a list of names");
  return reader;
}

ListReader ListReader::Borrowing(int fd) { return ListReader(fd, false); }

bool ListReader::ReadsAFile() const {
  struct stat status{};
  return ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

// The source is left without a descriptor and without ownership, so only one of the two readers
// closes it.
ListReader::ListReader(ListReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, false)),
      buffer_(std::move(other.buffer_)), start_(other.start_), ended_(other.ended_), error_(other.error_) {}

ListReader& ListReader::operator=(ListReader&& other) noexcept {
  if (this != &other) {
    if (owned_) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    owned_ = std::exchange(other.owned_, false);
    buffer_ = std::move(other.buffer_);
    start_ = other.start_;
    ended_ = other.ended_;
    error_ = other.error_;
  }
  return *this;
}

ListReader::~ListReader() {
  if (owned_) ::close(fd_);
}

bool ListReader::Fill(const CancellationToken& cancel, Read& outcome) {
  for (;;) {
    if (cancel.IsCancelled()) {
      outcome = Read::Cancelled;
      return false;
    }
    pollfd wait{fd_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kWaitSliceMilliseconds);
    if (ready < 0 && errno != EINTR) {
      error_ = errno;
      outcome = Read::Broken;
      return false;
    }
    if (ready <= 0) continue;
    // Lines already handed out are dropped before the buffer grows; otherwise it would come to
    // hold the whole list.
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    const std::size_t held = buffer_.size();
    buffer_.resize(held + kReadChunk);
    const ssize_t n = ::read(fd_, buffer_.data() + held, kReadChunk);
    buffer_.resize(held + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n > 0) return true;
    if (n == 0) {
      // Still true: NextLine has to go round once more to hand out a last line that has no line
      // end.
      ended_ = true;
      return true;
    }
    if (errno == EAGAIN || errno == EINTR) continue;
    error_ = errno;
    outcome = Read::Broken;
    return false;
  }
}

ListReader::Read ListReader::NextLine(std::string& line, const CancellationToken& cancel) {
  // A CR before the line end may come on top of the longest name.
  constexpr std::size_t kLongestWithCr = kLongestListLine + 1;
  for (;;) {
    const std::size_t end = buffer_.find('\n', start_);
    if (end != std::string::npos) {
      // start_ stays where it is, so a further call answers TooLong again instead of going on
      // inside the line.
      if (end - start_ > kLongestWithCr) return Read::TooLong;
      line.assign(buffer_, start_, end - start_);
      start_ = end + 1;
      return Read::Line;
    }
    // Checked before every Fill, so input without line ends stops here rather than piling up.
    if (buffer_.size() - start_ > kLongestWithCr) return Read::TooLong;
    if (ended_) {
      if (start_ == buffer_.size()) return Read::End;
      line.assign(buffer_, start_);
      start_ = buffer_.size();
      return Read::Line;
    }
    Read outcome = Read::Broken;
    if (!Fill(cancel, outcome)) return outcome;
  }
}

}  // namespace orvex::cli
