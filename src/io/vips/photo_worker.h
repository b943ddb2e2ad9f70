#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/photo_codec.h"
#include "support/cancellation.h"
#include "support/error.h"

namespace orvex::vips_codec {

// The photo worker, orvex-photo-worker: a program of its own, installed beside the photo
// codec module, that decodes HEIF photos and encodes WebP results for the module. Both
// libraries do their work in calls that nothing reaches for seconds (libheif a photo of
// one coded picture, libwebp an alpha plane and the writing out of the coded picture): a
// stop kills the worker instead, within a poll of its reply (10 ms). It also keeps a
// crash of a library on a hostile file out of the run.
//
// One process a task: the codec starts it (posix_spawn), it reads its request, works and
// replies as it goes, then ends. Its descriptors:
//   3  the reply, a pipe: frames of a kind byte, a length (8 bytes) and that many bytes;
//   4  the request, a memory file: kWorkerProtocol, the task, the task's fields, and what
//      the task attaches (the file to decode);
//   5  the input, a socket, for a task that has one: the samples to encode.
// Pixels go through the pipe and the socket, not shared memory: a memory file's pages are
// not huge pages, and faulting in a 12-megapixel picture's 4 KiB pages took 250 ms on the
// build machine (a virtual machine), the pipe 17 ms.
// Its argument is the codec's process id: the worker ends when that process does.
inline constexpr int kReplyFd = 3;
inline constexpr int kRequestFd = 4;
inline constexpr int kInputFd = 5;
// Changes with every change of what the two say to each other.
inline constexpr std::uint32_t kWorkerProtocol = 1;

enum class WorkerTask : std::uint8_t { DecodeHeif = 1, EncodeWebp = 2 };

// The kinds of reply frames.
enum class ReplyKind : std::uint8_t {
  Data = 'D',         // the task's output as it comes: a strip of the photo, a piece of the file
  Result = 'R',       // the task is done: the worker's resident peak (8 bytes), its result; the last frame
  Failed = 'F',       // an orvex::Error's message, whole: the last frame
  OutOfMemory = 'M',  // std::bad_alloc: the last frame
  Exception = 'E',    // another exception's message: the last frame
};

// A task for the worker.
struct WorkerJob {
  std::vector<std::uint8_t> request;  // the task and its fields
  // What follows the fields in the request's memory file, `attached_bytes` of it, written
  // there by `attach`.
  std::uint64_t attached_bytes = 0;
  std::function<void(std::span<std::uint8_t>)> attach;
  // What the worker reads from its input, `input_bytes` of it, each piece from `at` on
  // written by `input` as the worker takes it.
  std::uint64_t input_bytes = 0;
  std::function<void(std::uint64_t at, std::span<std::uint8_t> piece)> input;
  // What the worker is called in a failure of its own ("the HEIF decoder"), and the
  // Error such a failure is thrown as, given the words that follow the name.
  std::string name;
  std::function<Error(const std::string&)> failure;
};

// What a worker did: its task's result, and its resident peak (its own, read by itself:
// the peak that waiting for a process gives is at least that of the process that started
// it, whose memory the new one shared until it ran its program).
struct WorkerResult {
  std::vector<std::uint8_t> bytes;
  std::size_t peak_bytes = 0;
};

// Runs `job` in a new worker process, handing its data frames to `data` as they come and
// returning its result, or nothing once `cancel` is set: the worker is killed and reaped.
// The worker's own failures are thrown as they were thrown there (an orvex::Error with its
// message, std::bad_alloc); a worker that cannot be started, ends by a signal or ends
// without a result is `job.failure`. An exception of `data` or of `job`'s functions passes
// through, the worker killed.
std::optional<WorkerResult> RunInWorker(const WorkerJob& job, const ByteSink& data, const CancellationToken& cancel);

// The worker's path: beside the file this code was loaded from, the photo codec module,
// links resolved (the Python package links to the programs' module).
const std::string& WorkerProgram();

}  // namespace orvex::vips_codec
