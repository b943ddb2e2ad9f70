#include "io/vips/photo_worker.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "io/unique_fd.h"
#include "io/vips/child_process.h"
#include "io/vips/worker_messages.h"
#include "support/system_error_text.h"

namespace orvex::vips_codec {
namespace {

constexpr const char* kWorkerName = "orvex-photo-worker";

// How often a stop is looked for while the worker works: the stop's delay, at most.
constexpr int kPollMilliseconds = 10;

constexpr std::size_t kFrameHeader = 1 + sizeof(std::uint64_t);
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

}  // namespace

const std::string& WorkerProgram() {
  // Where this code was loaded from does not change while it runs.
  static const std::string path = FindWorker();
  return path;
}

std::optional<WorkerResult> RunInWorker(const WorkerJob& job, const ByteSink* written,
                                       const CancellationToken& cancel) {
  if (cancel.IsCancelled()) return std::nullopt;
  MessageWriter header;
  header.U32(kWorkerProtocol);
  SharedMemory request = SharedMemory::Create(header.bytes().size() + job.request.size());
  std::memcpy(request.data(), header.bytes().data(), header.bytes().size());
  if (!job.request.empty())
    std::memcpy(request.data() + header.bytes().size(), job.request.data(), job.request.size());

  std::array<int, 2> pipe_ends{};
  if (pipe2(pipe_ends.data(), O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "a pipe for the photo worker");
  const UniqueFd reply(pipe_ends[0]);
  UniqueFd reply_end(pipe_ends[1]);
  // A file's pieces come a megabyte at a time: a pipe that holds one wakes this process
  // once a piece rather than sixteen times. Where the system allows it.
  fcntl(reply.get(), F_SETPIPE_SZ, 1 << 20);

  std::vector<ChildProcess::Passed> passed{{reply_end.get(), kReplyFd}, {request.fd(), kRequestFd}};
  for (std::size_t i = 0; i < job.memory.size(); ++i)
    passed.push_back({job.memory[i]->fd(), kFirstMemoryFd + static_cast<int>(i)});
  std::optional<ChildProcess> worker;
  try {
    worker.emplace(WorkerProgram(), std::vector<std::string>{std::to_string(getpid())}, passed);
  } catch (const std::system_error& e) {
    const int error = e.code().value();
    // libvips could not have started its threads either under such a limit.
    throw job.failure(job.name + ", " + WorkerProgram() + ", cannot be started (" + SystemErrorText(error) +
                      (error == EAGAIN ? ": a limit on processes (ulimit -u) leaves none for it" : "") + ")");
  }
  // Only the worker writes to the pipe now, so that its end is the pipe's end.
  reply_end.Reset();
  request = SharedMemory();

  ReplyFrames frames;
  std::optional<WorkerResult> result;
  std::optional<ReplyKind> failure;
  std::string failure_text;
  for (;;) {
    if (cancel.IsCancelled()) {
      worker->Kill();
      return std::nullopt;
    }
    pollfd ready{reply.get(), POLLIN, 0};
    const int polled = poll(&ready, 1, kPollMilliseconds);
    if (polled < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waiting for the photo worker");
    if (polled <= 0) continue;
    const bool more = frames.ReadFrom(reply.get());
    while (const std::optional<ReplyFrames::Frame> frame = frames.Next()) {
      switch (frame->kind) {
        case ReplyKind::Written:
          if (!written) break;
          if (cancel.IsCancelled()) {
            worker->Kill();
            return std::nullopt;
          }
          (*written)(frame->bytes);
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
    if (!more) break;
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
