/*
 * Checks the memory blocks beneath the image planes, on both sides of the 4 MiB size where their
 * storage changes. Zeroed blocks must read as zeros, buffers must keep what is written, and a move
 * must carry the contents over and leave the source null. Large blocks must also start on a 2 MiB
 * boundary.
 */
#include "planes/zeroed_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "planes/plane_set.h"
#include "support/uninitialized_buffer.h"

namespace orvex {
namespace {

// Below, at and above the size from which blocks are mappings of their own.
TEST(ZeroedMemory, EveryBlockReadsAsZerosAndKeepsWhatIsWritten) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4095}, 4 * kMiB - 1, 4 * kMiB, 9 * kMiB + 3}) {
    ZeroedMemory memory(bytes);
    auto* data = static_cast<unsigned char*>(memory.data());
    ASSERT_NE(data, nullptr) << bytes;
    for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(data[i], 0) << i << " of " << bytes;
    // Overwritten only after the zero check; finding the last byte again after the move shows that
    // the far end came along.
    std::memset(data, 0xA5, bytes);
    ZeroedMemory moved = std::move(memory);
    EXPECT_EQ(memory.data(), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(moved.data())[bytes - 1], 0xA5) << bytes;
  }
  EXPECT_EQ(ZeroedMemory(0).data(), nullptr);
}

TEST(ZeroedMemory, LargeBlocksStartOnAHugePage) {
  ZeroedMemory memory(std::size_t{48} << 20);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.data()) % (std::uintptr_t{2} << 20), 0u);
}

TEST(ZeroedMemory, APlaneLargerThanAHugePageClonesAndMoves) {
  // The cells alone take 1500 * 1001 * 4 = 6,006,000 bytes, well over 2 MiB.
  Plane<std::int32_t> plane(1500, 1001);
  for (int x = 0; x < plane.width(); x += 7)
    for (int y = 0; y < plane.height(); y += 3) plane.at(x, y) = x * 10000 + y;
  const Plane<std::int32_t> copy = plane.Clone();
  Plane<std::int32_t> moved = std::move(plane);
  for (int x = 0; x < copy.width(); ++x)
    for (int y = 0; y < copy.height(); ++y) {
      // Cells the sparse loop skipped must still be zero: (7, 3) holds 70003, (7, 4) holds 0. As y
      // stays below 10000, each written cell has its own value, so a misplaced one shows.
      const std::int32_t expected = x % 7 == 0 && y % 3 == 0 ? x * 10000 + y : 0;
      ASSERT_EQ(copy.at(x, y), expected) << x << "," << y;
      ASSERT_EQ(moved.at(x, y), expected) << x << "," << y;
    }
}

// Below and above the size from which a buffer is a mapping of its own; a moved buffer
// keeps what was written and leaves nothing behind.
TEST(UninitializedBuffer, KeepsWhatIsWrittenThroughAMoveAndLargeOnesStartOnAHugePage) {
  // Sizes count floats, not bytes: 1 << 20 of them are exactly 4 MiB, the smallest size held to
  // the alignment check.
  for (std::size_t size : {std::size_t{1}, std::size_t{1} << 20, (std::size_t{9} << 20) + 3}) {
    UninitializedBuffer<float> buffer(size);
    ASSERT_NE(buffer.data(), nullptr) << size;
    if (size * sizeof(float) >= (std::size_t{4} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % (std::uintptr_t{2} << 20), 0u) << size;
    }
    for (std::size_t i = 0; i < size; ++i) buffer.data()[i] = static_cast<float>(i % 1000);
    UninitializedBuffer<float> moved;
    moved = std::move(buffer);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.data(), nullptr);
    ASSERT_EQ(moved.size(), size);
    EXPECT_EQ(moved.data()[size - 1], static_cast<float>((size - 1) % 1000)) << size;
  }
}

}  // namespace
}  // namespace orvex
