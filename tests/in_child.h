#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace orvex::testing {

// Thrown by a child's work where the measurement it was to make cannot be made on this
// machine at all (a kernel without the file that resets the peak): the test skips,
// saying so. Anything else that goes wrong in the child is a failure.
class Unmeasurable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a child process gave back: its bytes, or why it gave none.
struct ChildReply {
  std::optional<std::string> bytes;
  std::string failure;       // an exception it threw, the signal that ended it, a hang
  std::string unmeasurable;  // set when its work threw Unmeasurable
};

// Runs `work` in a forked child and returns what it wrote. A child that throws, is ended
// by a signal, exits early or is still running after `limit` (it is then killed) gives
// the reason instead. Call it while the process has a single thread of its own.
ChildReply RunInChild(const std::function<std::string()>& work, std::chrono::seconds limit);

// The value `work` returns in a child, or why there is none.
template <typename Value>
struct FromChild {
  std::optional<Value> value;
  std::string failure;
  std::string unmeasurable;
};

template <typename Value>
FromChild<Value> InChild(const std::function<Value()>& work,
                         std::chrono::seconds limit = std::chrono::seconds(300)) {
  static_assert(std::is_trivially_copyable_v<Value>);
  const ChildReply reply = RunInChild(
      [&] {
        const Value value = work();
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
      },
      limit);
  FromChild<Value> result{std::nullopt, reply.failure, reply.unmeasurable};
  if (reply.bytes) {
    if (reply.bytes->size() != sizeof(Value)) {
      result.failure = "the child wrote " + std::to_string(reply.bytes->size()) + " bytes, not " +
                       std::to_string(sizeof(Value));
    } else {
      Value value;
      std::memcpy(&value, reply.bytes->data(), sizeof value);
      result.value = value;
    }
  }
  return result;
}

}  // namespace orvex::testing
