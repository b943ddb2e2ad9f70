// orvex-photo-worker: does one task of the photo codec in a process that the codec kills
// on a stop (photo_worker.h), then ends. Started by the codec only.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "io/shared_memory.h"
#include "io/vips/photo_worker.h"
#include "io/vips/worker_messages.h"
#include "io/vips/worker_tasks.h"
#include "support/error.h"

namespace {

using orvex::vips_codec::ReplyKind;

void WriteAll(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(orvex::vips_codec::kReplyFd, bytes, size);
    if (wrote < 0 && errno == EINTR) continue;
    // The codec has gone, or stopped listening: nobody is left to tell.
    if (wrote <= 0) _exit(1);
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

void Reply(ReplyKind kind, std::span<const std::uint8_t> bytes) {
  orvex::vips_codec::MessageWriter header;
  header.U8(static_cast<std::uint8_t>(kind));
  header.U64(bytes.size());
  WriteAll(header.bytes().data(), header.bytes().size());
  WriteAll(bytes.data(), bytes.size());
}

void Reply(ReplyKind kind, const std::string& text) {
  Reply(kind, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// This process's resident peak: the task's work is done, and only what it holds at its
// end is still to come.
std::uint64_t ResidentPeak() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

std::vector<std::uint8_t> Serve() {
  using namespace orvex;
  struct stat status {};
  if (fstat(vips_codec::kRequestFd, &status) != 0) throw Error("the photo worker was given no request");
  const SharedMemory request =
      SharedMemory::Map(UniqueFd(vips_codec::kRequestFd), static_cast<std::size_t>(status.st_size), false);
  vips_codec::MessageReader reader(std::span<const std::uint8_t>(request.data(), request.size()));
  if (reader.U32() != vips_codec::kWorkerProtocol)
    throw Error("the photo worker " + vips_codec::WorkerProgram() + " belongs to another version of Orvex");
  return vips_codec::ServeWorkerTask(reader, [](std::span<const std::uint8_t> bytes) {
    Reply(ReplyKind::Data, bytes);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the process that started it: only that one would read what it makes. The
  // process may have gone before this was set.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 2 || std::to_string(getppid()) != argv[1]) return 2;
  try {
    const std::vector<std::uint8_t> result = Serve();
    orvex::vips_codec::MessageWriter reply;
    reply.U64(ResidentPeak());
    const std::vector<std::uint8_t>& peak = reply.bytes();
    std::vector<std::uint8_t> frame(peak.begin(), peak.end());
    frame.insert(frame.end(), result.begin(), result.end());
    Reply(ReplyKind::Result, frame);
  } catch (const orvex::Error& e) {
    Reply(ReplyKind::Failed, e.what());
  } catch (const std::bad_alloc&) {
    Reply(ReplyKind::OutOfMemory, std::string());
  } catch (const std::exception& e) {
    Reply(ReplyKind::Exception, e.what());
  }
  return 0;
}
