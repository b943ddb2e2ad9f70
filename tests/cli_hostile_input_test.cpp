// The command line given what an attacker would give it: lists that never end or never
// come, and file names that hold a terminal's control sequences.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli_process.h"
#include "sanitizer.h"
#include "test_images.h"

namespace orvex {
namespace {
// Named: the test files are compiled several to a unit, and their helpers must not meet.
namespace hostile_input {

// A name in double quotes, as the messages give it.
std::string Quoted(const std::string& name) {
  std::string quoted = "\"";
  quoted.append(name).append("\"");
  return quoted;
}

namespace fs = std::filesystem;
using testing::ChildOutcome;
using testing::CliOptions;
using testing::CliProcess;
using testing::Describe;
using testing::RunCli;

using FileSet = std::map<std::string, std::vector<std::uint8_t>>;

FileSet FilesIn(const fs::path& folder) {
  FileSet files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = testing::ReadFile(entry.path());
  return files;
}

// A list can hold up to 2 GB of the program's address space and must end within 30 s.
// Under AddressSanitizer, which reserves terabytes of address space, the time limit
// alone: the release build's run holds the memory bound.
CliOptions Confined() {
  CliOptions options;
  if (!testing::kAddressSanitizer) options.limits.address_space = rlim_t{2} << 30;
  options.timeout = std::chrono::seconds(testing::kAddressSanitizer ? 10 : 30);
  return options;
}

void WriteBitmap(const fs::path& path) {
  testing::WriteFile(path, testing::HandMadeBmp24(6, 4, testing::PhotoLikePixels(6, 4, 7)));
}

// A list whose line is longer than any path is refused, naming the list and the line,
// without reading on: /dev/zero would otherwise fill the memory.
TEST(CliHostileInput, ALineLongerThanAnyPathIsRefusedByItsPlace) {
  testing::TempDir dir;
  WriteBitmap(dir / "good.bmp");
  const fs::path list = dir / "list.txt";
  std::ofstream(list) << (dir / "good.bmp").string() << "\n# a comment\n" << std::string(PATH_MAX + 1, 'x')
                      << "\n";
  struct Case {
    std::string list;
    std::string where;
  };
  const Case cases[] = {
      {"/dev/zero", "\"/dev/zero\", line 1"},
      {list.string(), Quoted(list.string()) + ", line 3"},
  };
  for (const Case& c : cases) {
    const FileSet before = FilesIn(dir.path());
    const ChildOutcome run =
        RunCli({"--keep-going", "--output-dir", (dir / "out").string(), "--files-from", c.list}, Confined());
    EXPECT_FALSE(run.timed_out) << Describe(run);
    EXPECT_EQ(run.exit_code, 1) << Describe(run);
    EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("longer than " + std::to_string(PATH_MAX) + " bytes"), std::string::npos) << run.err;
    FileSet after = FilesIn(dir.path());
    for (auto it = after.begin(); it != after.end();)
      it = it->first.starts_with((dir / "out").string()) ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before) << c.list;
    fs::remove_all(dir / "out");
  }
}

// Reading a list waits for it to come, yet SIGTERM and SIGINT stop the run at once: a
// FIFO nobody opens for writing, and one whose writer says nothing.
TEST(CliHostileInput, ASignalStopsARunWaitingForItsList) {
  testing::TempDir dir;
  const fs::path fifo = dir / "names";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const bool writer : {false, true}) {
    for (const int signal : {SIGTERM, SIGINT}) {
      // Opened for reading and writing, the FIFO has a writer that never writes.
      const int held = writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
      CliOptions options = Confined();
      options.timeout = std::chrono::seconds(10);
      CliProcess run({"--files-from", fifo.string()}, options);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const auto signalled = std::chrono::steady_clock::now();
      run.Signal(signal);
      const ChildOutcome stopped = run.Wait();
      if (held >= 0) ::close(held);
      EXPECT_FALSE(stopped.timed_out) << "writer " << writer << ", signal " << signal;
      EXPECT_EQ(stopped.exit_code, 128 + signal) << Describe(stopped);
      EXPECT_LT(std::chrono::duration<double>(stopped.ended - signalled).count(), 2.0);
    }
  }
}

// A name's control characters reach the terminal escaped: neither a line of the log, nor
// an error, nor the progress line can retitle the terminal or split a line.
TEST(CliHostileInput, ControlCharactersOfNamesAreShownEscaped) {
  testing::TempDir dir;
  const std::string hostile = "a\x1b]0;owned\x07\nb";
  WriteBitmap(dir / (hostile + ".bmp"));
  const std::string missing = (dir / (hostile + "-missing.bmp")).string();
  const std::string shown_name = "a\\x1b]0;owned\\x07\\nb";

  const ChildOutcome piped = RunCli({"--keep-going", (dir / (hostile + ".bmp")).string(), missing});
  CliOptions on_a_terminal;
  on_a_terminal.terminal = true;
  const ChildOutcome shown = RunCli({"--keep-going", (dir / (hostile + ".bmp")).string(), missing}, on_a_terminal);
  for (const ChildOutcome* run : {&piped, &shown}) {
    EXPECT_EQ(run->exit_code, 1) << Describe(*run);
    for (const std::string* text : {&run->out, &run->err}) {
      EXPECT_EQ(text->find("\x1b]"), std::string::npos) << *text;
      EXPECT_EQ(text->find('\x07'), std::string::npos) << *text;
      EXPECT_EQ(text->find("\nb"), std::string::npos) << *text;
    }
  }
  EXPECT_NE(piped.out.find("Image: " + (dir / shown_name).string() + ".bmp"), std::string::npos) << piped.out;
  EXPECT_NE(piped.err.find("orvex-cli: Cannot load \"" + (dir / shown_name).string() + "-missing.bmp\""),
            std::string::npos)
      << piped.err;
  EXPECT_NE(shown.out.find("\\x07\\nb"), std::string::npos) << shown.out;
}

// An Alfa that gives no pixel any weight makes a flat gray result: said before the run.
TEST(CliHostileInput, AnAlfaThatFlattensThePictureIsWarnedOf) {
  testing::TempDir dir;
  WriteBitmap(dir / "a.bmp");
  const std::pair<std::string, bool> cases[] = {{"1e9", true}, {"101", true}, {"0.01", false}, {"20", false}, {"99", false}};
  for (const auto& [alfa, warned] : cases) {
    const ChildOutcome run = RunCli({"--alfa", alfa, (dir / "a.bmp").string()});
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.err.find("flat gray") != std::string::npos, warned) << alfa << ": " << run.err;
  }
}

// Bits of a deflate stream, least significant first.
class DeflateBits {
 public:
  void Put(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) PutBit((value >> i) & 1u);
  }
  // A Huffman code, most significant bit first.
  void PutCode(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1u);
  }
  std::vector<std::uint8_t> Bytes() {
    if (used_ > 0) bytes_.push_back(current_);
    used_ = 0;
    current_ = 0;
    return std::move(bytes_);
  }

 private:
  void PutBit(std::uint32_t bit) {
    current_ = static_cast<std::uint8_t>(current_ | (bit << used_));
    if (++used_ == 8) {
      bytes_.push_back(current_);
      used_ = 0;
      current_ = 0;
    }
  }
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBigEndian(png, Crc32(typed.data(), typed.size()));
}

// A valid 8-bit gray PNG of `width` x `height` black pixels, a few megabytes however large:
// its rows are zeros, which the deflate stream repeats 258 at a time.
std::vector<std::uint8_t> BlackPng(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t total = static_cast<std::uint64_t>(width + 1) * height;  // a filter byte a row
  DeflateBits bits;
  bits.Put(1, 1);  // the last block
  bits.Put(1, 2);  // fixed codes
  const auto literal_zero = [&] { bits.PutCode(0x30, 8); };
  literal_zero();
  std::uint64_t left = total - 1;
  for (; left >= 258; left -= 258) {
    bits.PutCode(0xC5, 8);  // length 258 (code 285)
    bits.PutCode(0, 5);     // distance 1
  }
  for (; left > 0; --left) literal_zero();
  bits.PutCode(0, 7);  // end of block
  std::vector<std::uint8_t> idat = {0x78, 0x01};
  const std::vector<std::uint8_t> stream = bits.Bytes();
  idat.insert(idat.end(), stream.begin(), stream.end());
  PutBigEndian(idat, static_cast<std::uint32_t>((total % 65521) << 16 | 1));  // Adler-32 of zeros

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, width);
  PutBigEndian(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8 bits, gray, deflate, no filter, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", idat);
  PutChunk(png, "IEND", {});
  return png;
}

// A picture of more pixels than the limit is refused from its header at once, naming the
// limit and how to raise it; the limit can be set or lifted.
TEST(CliHostileInput, APictureOfMorePixelsThanTheLimitIsRefusedBeforeDecoding) {
  testing::TempDir dir;
  testing::WriteFile(dir / "huge.png", BlackPng(16000, 16000));
  WriteBitmap(dir / "small.bmp");  // 6 x 4
  struct Case {
    std::vector<std::string> options;
    std::string picture;
    std::string refusal;  // empty: saved
  };
  const Case cases[] = {
      {{}, "huge.png", "16000 x 16000 pixels, 256 million in all, more than the limit of 200 million"},
      {{"--max-pixels", "23"}, "small.bmp", "6 x 4 pixels, 24 in all, more than the limit of 23"},
      {{"--max-pixels", "24"}, "small.bmp", ""},
      {{"--max-pixels", "none"}, "small.bmp", ""},
  };
  for (const Case& c : cases) {
    const FileSet before = FilesIn(dir.path());
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--output-dir", (dir / "out").string(), (dir / c.picture).string()});
    const ChildOutcome run = RunCli(arguments, Confined());
    EXPECT_FALSE(run.timed_out) << Describe(run);
    if (c.refusal.empty()) {
      EXPECT_EQ(run.exit_code, 0) << Describe(run);
      // The result, beside the hidden record of its source.
      EXPECT_EQ(std::count_if(fs::directory_iterator(dir / "out"), fs::directory_iterator(),
                              [](const fs::directory_entry& e) { return e.path().filename().string()[0] != '.'; }),
                1);
    } else {
      EXPECT_EQ(run.exit_code, 1) << Describe(run);
      EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("--max-pixels"), std::string::npos) << run.err;
      EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
    }
    fs::remove_all(dir / "out");
    EXPECT_EQ(FilesIn(dir.path()), before);
  }
}

// Ctrl-C stops a large picture's job in its set-up, not only in its comparison pass: the
// table of weights of a 16-megapixel picture (16 million entries) is not finished first.
TEST(CliHostileInput, ASignalStopsALargePicturesSetUp) {
  testing::TempDir dir;
  testing::WriteFile(dir / "large.png", BlackPng(4000, 4000));
  CliOptions options;
  options.timeout = std::chrono::seconds(60);
  CliProcess run({"--engine", "exact", "--output-dir", (dir / "out").string(), (dir / "large.png").string()},
                 options);
  ASSERT_TRUE(run.WaitForOutput("Precalculation of parameters...", std::chrono::seconds(30)));
  const auto signalled = std::chrono::steady_clock::now();
  run.Signal(SIGINT);
  const ChildOutcome stopped = run.Wait();
  const double seconds = std::chrono::duration<double>(stopped.ended - signalled).count();
  EXPECT_EQ(stopped.exit_code, 130) << Describe(stopped);
  EXPECT_EQ(stopped.out.find("Loading image..."), std::string::npos) << "the set-up went on for " << seconds << " s";
  std::printf("stopped %.3f s after the signal\n", seconds);
  EXPECT_TRUE(!fs::exists(dir / "out") || fs::is_empty(dir / "out"));
}

}  // namespace hostile_input
}  // namespace
}  // namespace orvex
