/*
 * Runs a piece of work in a forked child and brings its outcome back over a pipe, within a time
 * limit. The child sends one tag byte, then the value or the text of what went wrong, and exits
 * without returning to the caller's code. The parent reads until the pipe closes or time runs out,
 * collects the child's exit status, and only then turns status and tag into a value or a reason.
 */
#include "in_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <exception>

namespace orvex::testing {
namespace {

// The first byte of a reply says what follows.
constexpr char kValue = 'V';
constexpr char kError = 'E';
constexpr char kUnmeasurable = 'U';

void WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) _exit(3);
    written += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void ServeChild(int fd, const std::function<std::string()>& work) {
  std::string reply;
  // Unmeasurable is itself a std::exception, so its handler has to come first to get its own tag.
  try {
    reply = kValue + work();
  } catch (const Unmeasurable& e) {
    reply = kUnmeasurable + std::string(e.what());
  } catch (const std::exception& e) {
    reply = kError + std::string("threw: ") + e.what();
  } catch (...) {
    reply = kError + std::string("threw an exception that is no std::exception");
  }
  WriteAll(fd, reply);
  // _exit skips the exit handlers and buffered output copied from the parent, which would
  // otherwise run or be flushed twice.
  _exit(0);
}

}  // namespace

ChildReply RunInChild(const std::function<std::string()>& work, std::chrono::seconds limit) {
  std::array<int, 2> channel{};
  if (pipe(channel.data()) != 0) return {std::nullopt, std::string("pipe: ") + std::strerror(errno), {}};
  const pid_t child = fork();
  if (child < 0) {
    close(channel[0]);
    close(channel[1]);
    return {std::nullopt, std::string("fork: ") + std::strerror(errno), {}};
  }
  if (child == 0) {
    close(channel[0]);
    ServeChild(channel[1], work);
  }
  // While the parent held a write end of its own, read would never report the end of the reply.
  close(channel[1]);

  std::string received;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd wait{channel[0], POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timed_out = true;
      break;
    }
    char buffer[4096];
    const ssize_t n = read(channel[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  // Killed before the wait below, which has no time limit of its own.
  if (timed_out) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  if (timed_out)
    return {std::nullopt, "did not finish within " + std::to_string(limit.count()) + " s", {}};
  if (WIFSIGNALED(status))
    return {std::nullopt,
            "ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")",
            {}};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.empty())
    return {std::nullopt, "exited with status " + std::to_string(WEXITSTATUS(status)) + " before replying", {}};
  // Thanks to the tag, work that returns an empty string still differs from a child that wrote
  // nothing.
  const char kind = received.front();
  received.erase(0, 1);
  if (kind == kValue) return {std::move(received), {}, {}};
  if (kind == kUnmeasurable) return {std::nullopt, {}, std::move(received)};
  return {std::nullopt, std::move(received), {}};
}

}  // namespace orvex::testing
