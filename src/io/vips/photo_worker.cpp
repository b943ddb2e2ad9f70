#include "io/vips/photo_worker.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "io/shared_memory.h"
#include "io/unique_fd.h"
#include "io/vips/child_process.h"
#include "io/vips/worker_messages.h"
#include "support/system_error_text.h"

extern char** environ;

namespace orvex::vips_codec {
namespace {

constexpr const char* kWorkerName = "orvex-photo-worker";

// How often a stop is looked for while the worker works: the stop's delay, at most.
constexpr int kPollMilliseconds = 10;

constexpr std::size_t kFrameHeader = 1 + sizeof(std::uint64_t);
constexpr std::size_t kInputPiece = std::size_t{1} << 20;
constexpr std::size_t kReadPiece = std::size_t{1} << 16;

std::string FolderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

std::string FindWorker() {
  Dl_info info{};
  link_map* map = nullptr;
  std::string file;
  if (dladdr1(reinterpret_cast<const void*>(&FindWorker), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) != 0 &&
      map && map->l_name && map->l_name[0] != '\0')
    file = map->l_name;
  else
    file = "/proc/self/exe";  // linked into the program itself
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(file.c_str(), nullptr), &std::free);
  return FolderOf(real ? std::string(real.get()) : file) + "/" + kWorkerName;
}

// The frames of the reply as they come through the pipe.
class ReplyFrames {
 public:
  // Reads what the pipe has; false at its end.
  bool ReadFrom(int fd) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadPiece);
    ssize_t got = -1;
    do {
      got = read(fd, buffer_.data() + had, kReadPiece);
    } while (got < 0 && errno == EINTR);
    buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) throw std::system_error(errno, std::generic_category(), "reading the photo worker's reply");
    return got > 0;
  }

  struct Frame {
    ReplyKind kind;
    std::span<const std::uint8_t> bytes;  // valid until the next read
  };
  std::optional<Frame> Next() {
    const std::size_t left = buffer_.size() - start_;
    if (left < kFrameHeader) return std::nullopt;
    std::uint64_t length = 0;
    std::memcpy(&length, buffer_.data() + start_ + 1, sizeof length);
    if (length > left - kFrameHeader) return std::nullopt;
    const Frame frame{static_cast<ReplyKind>(buffer_[start_]),
                      std::span(buffer_.data() + start_ + kFrameHeader, static_cast<std::size_t>(length))};
    start_ += kFrameHeader + static_cast<std::size_t>(length);
    return frame;
  }

  bool Empty() const { return start_ == buffer_.size(); }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
};

std::string Text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// How a worker that gave no answer of its own ended.
std::string EndingWords(int status) {
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    std::string words = "stopped with signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    // Not ours: ours ends a stopped task, which reports no failure. The kernel's
    // out-of-memory killer sends this one.
    if (signal == SIGKILL) words += ": the system may have run out of memory";
    return words;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "ended with status " + std::to_string(WEXITSTATUS(status)) + " before it finished";
  return "ended without finishing its work";
}

// This process's environment, with glibc's malloc asked to put its blocks in huge pages,
// which the kernel gives a process that asks (transparent huge pages in "madvise" mode):
// libheif's and libwebp's buffers are hundreds of megabytes, faulted in 4 KiB at a time
// otherwise, which on the build machine (a virtual machine) doubled a 12-megapixel AVIF's
// decoding (930 ms, 460 ms with huge pages). A glibc before 2.35 ignores it.
std::vector<std::string> WorkerEnvironment() {
  constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
  constexpr std::string_view kHugePages = "glibc.malloc.hugetlb=1";
  std::vector<std::string> environment;
  bool tuned = false;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (text.starts_with(kTunables)) {
      text += (text.size() > kTunables.size() ? ":" : "") + std::string(kHugePages);
      tuned = true;
    }
    environment.push_back(std::move(text));
  }
  if (!tuned) environment.push_back(std::string(kTunables) + std::string(kHugePages));
  return environment;
}

}  // namespace

const std::string& WorkerProgram() {
  // Where this code was loaded from does not change while it runs.
  static const std::string path = FindWorker();
  return path;
}

std::optional<WorkerResult> RunInWorker(const WorkerJob& job, const ByteSink& data, const CancellationToken& cancel) {
  if (cancel.IsCancelled()) return std::nullopt;
  MessageWriter header;
  header.U32(kWorkerProtocol);
  const std::size_t fields = header.bytes().size() + job.request.size();
  SharedMemory request = SharedMemory::Create(fields + job.attached_bytes);
  std::memcpy(request.data(), header.bytes().data(), header.bytes().size());
  if (!job.request.empty()) std::memcpy(request.data() + header.bytes().size(), job.request.data(), job.request.size());
  if (job.attached_bytes > 0) job.attach(std::span(request.data() + fields, job.attached_bytes));

  std::array<int, 2> pipe_ends{};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "a pipe for the photo worker");
  const UniqueFd reply(pipe_ends[0]);
  UniqueFd reply_end(pipe_ends[1]);
  // A photo's strips and a file's pieces come a megabyte or so at a time: a pipe that
  // holds one wakes this process once a piece rather than sixteen times. Where the
  // system allows it.
  fcntl(reply.get(), F_SETPIPE_SZ, 1 << 20);
  std::vector<ChildProcess::Passed> passed{{reply_end.get(), kReplyFd}, {request.fd(), kRequestFd}};
  UniqueFd input;
  UniqueFd input_end;
  if (job.input_bytes > 0) {
    std::array<int, 2> socket_ends{};
    // A socket rather than a pipe: a worker that has gone fails the sending (EPIPE) instead
    // of ending this process (SIGPIPE).
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket_ends.data()) != 0)
      throw std::system_error(errno, std::generic_category(), "a socket for the photo worker");
    input = UniqueFd(socket_ends[0]);
    input_end = UniqueFd(socket_ends[1]);
    passed.push_back({input_end.get(), kInputFd});
  }
  std::optional<ChildProcess> worker;
  try {
    worker.emplace(WorkerProgram(), std::vector<std::string>{std::to_string(getpid())}, WorkerEnvironment(), passed);
  } catch (const std::system_error& e) {
    const int error = e.code().value();
    // libvips could not have started its threads either under such a limit.
    throw job.failure(job.name + ", " + WorkerProgram() + ", cannot be started (" + SystemErrorText(error) +
                      (error == EAGAIN ? ": a limit on processes (ulimit -u) leaves none for it" : "") + ")");
  }
  // Only the worker has the other ends now, so that its end is theirs.
  reply_end.Reset();
  input_end.Reset();
  request = SharedMemory();

  std::vector<std::uint8_t> piece;
  std::size_t piece_sent = 0;
  std::uint64_t sent = 0;  // the input before `piece`
  ReplyFrames frames;
  std::optional<WorkerResult> result;
  std::optional<ReplyKind> failure;
  std::string failure_text;
  for (bool more = true; more;) {
    if (cancel.IsCancelled()) {
      worker->Kill();
      return std::nullopt;
    }
    std::array<pollfd, 2> ready{pollfd{reply.get(), POLLIN, 0}, pollfd{input.get(), POLLOUT, 0}};
    const int polled = poll(ready.data(), input ? 2 : 1, kPollMilliseconds);
    if (polled < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waiting for the photo worker");
    if (polled <= 0) continue;
    if (input && ready[1].revents != 0) {
      if (piece_sent == piece.size()) {
        sent += piece.size();
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kInputPiece, job.input_bytes - sent)));
        piece_sent = 0;
        job.input(sent, piece);
      }
      const ssize_t wrote = send(input.get(), piece.data() + piece_sent, piece.size() - piece_sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
      if (wrote > 0) piece_sent += static_cast<std::size_t>(wrote);
      // A worker that stops reading has failed: its reply or its end says how.
      if ((wrote < 0 && errno != EAGAIN && errno != EINTR) ||
          (piece_sent == piece.size() && sent + piece.size() == job.input_bytes))
        input.Reset();
    }
    if (ready[0].revents == 0) continue;
    more = frames.ReadFrom(reply.get());
    while (const std::optional<ReplyFrames::Frame> frame = frames.Next()) {
      switch (frame->kind) {
        case ReplyKind::Data:
          if (cancel.IsCancelled()) {
            worker->Kill();
            return std::nullopt;
          }
          data(frame->bytes);
          break;
        case ReplyKind::Result: {
          MessageReader reader(frame->bytes);
          result.emplace();
          result->peak_bytes = reader.U64();
          result->bytes.assign(frame->bytes.begin() + sizeof(std::uint64_t), frame->bytes.end());
          break;
        }
        case ReplyKind::Failed:
        case ReplyKind::OutOfMemory:
        case ReplyKind::Exception:
          failure = frame->kind;
          failure_text = Text(frame->bytes);
          break;
      }
    }
  }
  const ChildProcess::Ending ending = worker->Wait();
  if (failure == ReplyKind::Failed) throw Error(failure_text);
  if (failure == ReplyKind::OutOfMemory) throw std::bad_alloc();
  if (failure == ReplyKind::Exception) throw std::runtime_error(failure_text);
  // A result is whole only from a worker that ended well: a sanitizer's finding at its
  // exit is a failure too.
  if (!result || !frames.Empty() || !WIFEXITED(ending.status) || WEXITSTATUS(ending.status) != 0)
    throw job.failure(job.name + " " + EndingWords(ending.status));
  return result;
}

}  // namespace orvex::vips_codec
