#include "cli/job_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "support/error.h"
#include "test_images.h"

namespace orvex::cli {
namespace {

namespace fs = std::filesystem;
using Kind = SourcedJob::Kind;

std::vector<std::uint8_t> Bitmap() { return testing::HandMadeBmp24(2, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {9, 9, 9}}); }

NamedInput Picture(const std::string& name) { return {ImageJob{name}, false}; }
NamedInput List(const std::string& name) { return {ImageJob{name}, true}; }

std::vector<SourcedJob> Drain(JobStream& stream) {
  std::vector<SourcedJob> items;
  while (std::optional<SourcedJob> item = stream.Next()) items.push_back(std::move(*item));
  return items;
}

// A file descriptor reading `text`, closed when it goes.
class TextInput {
 public:
  explicit TextInput(const std::string& text) {
    std::ofstream(dir_ / "input", std::ios::binary) << text;
    fd_ = ::open((dir_ / "input").c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~TextInput() { ::close(fd_); }
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  int fd() const { return fd_; }

 private:
  testing::TempDir dir_;
  int fd_ = -1;
};

std::vector<SourcedJob> Drain(const std::vector<NamedInput>& inputs, std::optional<Shard> shard = std::nullopt,
                              const std::string& standard_input = "") {
  const TextInput in(standard_input);
  const CancellationToken cancel;
  JobStream stream(inputs, shard, in.fd(), cancel);
  return Drain(stream);
}

// A list's lines are names as they stand; only blank lines, comments and the CR of a
// CRLF line end are not.
TEST(JobStream, EveryListLineIsAJobButBlanksAndComments) {
  testing::TempDir dir;
  const std::string nul_line = std::string("a\0b.jpg", 7);
  const std::string text = "# photos of 1998\r\n"
                           "first.jpg\r\n"
                           "\n"
                           "   \t\n"
                           "  # an indented comment\n"
                           "with space .jpg\n"
                           "\"quoted\".jpg\n"
                           "caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5.jpg\n"
                           "--sign\n"
                           "-\n"
                           "./#hash.jpg\n" +
                           nul_line + "\n" + "last-without-line-end.jpg";
  std::ofstream(dir / "list.txt", std::ios::binary) << text;

  const std::vector<SourcedJob> items = Drain({List((dir / "list.txt").string())});
  const std::vector<std::string> expected = {"first.jpg", "with space .jpg", "\"quoted\".jpg",
                                             "caf\xc3\xa9 \xe2\x80\x94 \xe6\x97\xa5.jpg", "--sign", "-",
                                             "./#hash.jpg", nul_line, "last-without-line-end.jpg"};
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].job.FileName, expected[i]);
    EXPECT_EQ(items[i].position, static_cast<std::int64_t>(i));
    // The system would open "a" for the name with a NUL: that line is refused, naming it.
    EXPECT_EQ(items[i].kind, expected[i] == nul_line ? Kind::Failure : Kind::Job) << expected[i];
  }
  EXPECT_NE(items[7].message.find("line 12"), std::string::npos) << items[7].message;
}

TEST(JobStream, ListsTakeTheOptionsBeforeThemAndStandardInput) {
  ImageJob signed_job{"-"};
  signed_job.Shape = Shape::Sign;
  const std::vector<SourcedJob> items = Drain({Picture("a.jpg"), {signed_job, true}, Picture("z.jpg")}, std::nullopt,
                                              "b.jpg\nc.jpg\n");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[1].job.FileName, "b.jpg");
  EXPECT_EQ(items[1].job.Shape, Shape::Sign);
  EXPECT_EQ(items[3].job.FileName, "z.jpg");
  EXPECT_EQ(items[3].position, 3);
}

TEST(JobStream, AListThatCannotBeReadStopsTheRunBeforeItStarts) {
  testing::TempDir dir;
  const TextInput none("");
  const CancellationToken cancel;
  for (const fs::path& list : {dir / "missing.txt", dir.path()}) {
    try {
      JobStream stream({Picture("a.jpg"), List(list.string())}, std::nullopt, none.fd(), cancel);
      ADD_FAILURE() << list << " accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(list.string()), std::string::npos) << e.what();
    }
  }
}

// A line longer than any path ends its list as a failure naming the line; the lines
// before it are jobs, the inputs after the list go on. The longest path is a name.
TEST(JobStream, ALineLongerThanAnyPathEndsItsList) {
  testing::TempDir dir;
  const std::string longest(kLongestListLine, 'n');
  std::ofstream(dir / "list.txt", std::ios::binary) << "a.jpg\n" << longest << "\r\n"
                                                     << std::string(kLongestListLine + 1, 'x') << "\nnever.jpg\n";
  const std::vector<SourcedJob> items = Drain({List((dir / "list.txt").string()), Picture("z.jpg")});
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].job.FileName, "a.jpg");
  EXPECT_EQ(items[1].job.FileName, longest);
  EXPECT_EQ(items[2].kind, Kind::Failure);
  EXPECT_NE(items[2].message.find("list.txt\", line 3, is longer than"), std::string::npos) << items[2].message;
  EXPECT_EQ(items[3].job.FileName, "z.jpg");
}

// A cancelled run ends the stream while it waits for a list that never comes.
TEST(JobStream, ACancellationEndsTheWaitForAList) {
  testing::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const TextInput none("");
  CancellationToken cancel;
  JobStream stream({List((dir / "fifo").string())}, std::nullopt, none.fd(), cancel);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel.Cancel();
  });
  EXPECT_FALSE(stream.Next());
  canceller.join();
}

// A folder named as an image: its pictures in the byte order of their names, without
// hidden files, other files (named as passed over), sub-folders, or the results of its
// own pictures from an earlier run.
TEST(JobStream, AFolderIsItsPicturesInNameOrder) {
  testing::TempDir dir;
  fs::create_directory(dir / "photos");
  for (const char* name : {"b.bmp", "B.bmp", "a.bmp", "\xc3\xa9t\xc3\xa9.bmp", ".hidden.bmp", "a_FI_SLOPE_5_WPGW_SS_0.01.bmp",
                           "orphan_FI_SLOPE_5_WPGW_SS_0.01.bmp"})
    testing::WriteFile(dir / "photos" / name, Bitmap());
  testing::WriteFile(dir / "photos" / "notes.txt", {'h', 'i'});
  fs::create_directory(dir / "photos" / "inner.bmp");
  fs::create_symlink("a.bmp", dir / "photos" / "link.bmp");

  const std::string folder = (dir / "photos").string() + "/";
  const std::vector<SourcedJob> items = Drain({Picture(folder)});
  std::vector<std::pair<Kind, std::string>> seen;
  for (const SourcedJob& item : items)
    seen.emplace_back(item.kind, item.kind == Kind::PassedOver && item.position < 0 ? "" : item.job.FileName);
  const std::vector<std::pair<Kind, std::string>> expected = {
      {Kind::PassedOver, ""},  // one line for the earlier result of a.bmp
      {Kind::Job, folder + "B.bmp"},
      {Kind::Job, folder + "a.bmp"},
      {Kind::Job, folder + "b.bmp"},
      {Kind::Job, folder + "link.bmp"},
      {Kind::PassedOver, folder + "notes.txt"},
      {Kind::Job, folder + "orphan_FI_SLOPE_5_WPGW_SS_0.01.bmp"},
      {Kind::Job, folder + "\xc3\xa9t\xc3\xa9.bmp"},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_NE(items[0].message.find("1 result "), std::string::npos) << items[0].message;
}

// The shares of a list are disjoint and together the whole, positions running on across
// pictures, folders and lists; a share looks at its own folder files only.
TEST(JobStream, SharesPartitionTheWholeList) {
  testing::TempDir dir;
  fs::create_directory(dir / "photos");
  for (const char* name : {"p0.bmp", "p1.bmp", "p2.bmp", "p3.bmp", "p4.bmp", "p5.bmp", "p6.bmp"})
    testing::WriteFile(dir / "photos" / name, Bitmap());
  testing::WriteFile(dir / "photos" / "p3.bmp", {'x'});  // not a picture
  std::ofstream(dir / "list.txt") << "l0.jpg\n# comment\nl1.jpg\n\nl2.jpg\n";
  const std::vector<NamedInput> inputs = {Picture("first.jpg"), Picture((dir / "photos").string()),
                                          List((dir / "list.txt").string()), Picture("last.jpg")};
  const std::vector<SourcedJob> whole = Drain(inputs);
  ASSERT_EQ(whole.size(), 12u);

  std::vector<std::int64_t> positions;
  for (int index = 0; index < 5; ++index) {
    for (const SourcedJob& item : Drain(inputs, Shard{index, 5})) {
      EXPECT_EQ(item.position % 5, index);
      EXPECT_EQ(item.job.FileName, whole[static_cast<std::size_t>(item.position)].job.FileName);
      EXPECT_EQ(item.kind, whole[static_cast<std::size_t>(item.position)].kind);
      positions.push_back(item.position);
    }
  }
  std::sort(positions.begin(), positions.end());
  std::vector<std::int64_t> every(12);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::int64_t>(i);
  EXPECT_EQ(positions, every);
}

}  // namespace
}  // namespace orvex::cli
