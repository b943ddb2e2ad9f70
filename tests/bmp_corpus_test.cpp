#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corpus_manifest.h"
#include "fault_harness.h"
#include "io/picture.h"
#include "io/picture_file.h"
#include "support/error.h"

namespace orvex {
namespace {

using testing::CorpusExpectation;
using testing::CorpusFile;

// Every corpus file is under 100 KB and decodes to a few tens of kilobytes; far more
// than that means an allocation was sized from a header rather than from the file.
constexpr std::uint64_t kAddressSpaceBudget = 16u << 20;

}  // namespace
}  // namespace orvex

namespace orvex::testing {
void PrintTo(const CorpusFile& file, std::ostream* out) { *out << file.path; }
}  // namespace orvex::testing

namespace orvex {
namespace {

class BmpSuiteFile : public ::testing::TestWithParam<CorpusFile> {};

TEST_P(BmpSuiteFile, LoadsOrIsRefusedAsTheManifestExpects) {
  const CorpusFile& file = GetParam();
  const std::string path = (testing::BmpSuiteDir() / file.path).string();
  std::optional<Picture> picture;
  std::string error;
  const std::uint64_t growth = testing::AddressSpaceGrowth([&] {
    try {
      picture = LoadPicture(path);
    } catch (const Error& e) {
      error = e.what();
    }
  });
  // A photo goes through libvips, whose threads take malloc arenas of 64 MB of address
  // space as they come: the budget is the bitmap decoder's.
  if (file.expected != CorpusExpectation::ReadByContent) {
    EXPECT_LE(growth, kAddressSpaceBudget) << "loading grew the address space by " << growth << " bytes";
  }

  if (!picture) {
    EXPECT_NE(file.expected, CorpusExpectation::LoadExactly) << error;
    const std::string prefix = "Cannot load \"" + path + "\": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), prefix.size() + 10) << "no reason given: " << error;
    return;
  }
  EXPECT_NE(file.expected, CorpusExpectation::Refuse) << "a hostile file was loaded";
  if (file.expected == CorpusExpectation::ReadByContent) return;  // its size is not in the manifest
  ASSERT_EQ(picture->width(), file.width);
  ASSERT_EQ(picture->height(), file.height);
  if (!file.reference.empty()) {
    const Picture reference =
        testing::PictureFromRgbFile(testing::BmpSuiteDir() / file.reference, file.width, file.height);
    EXPECT_EQ(testing::MaxChannelDifference(*picture, reference), 0) << "against " << file.reference;
  }
}

std::string RowName(const ::testing::TestParamInfo<CorpusFile>& info) {
  std::string name = info.param.path;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Manifest, BmpSuiteFile, ::testing::ValuesIn(testing::ReadBmpSuiteManifest()), RowName);

TEST(BmpSuiteManifest, NamesEveryBitmapOfTheCorpusAndEveryExactOneHasAReference) {
  std::set<std::string> listed;
  for (const CorpusFile& file : testing::ReadBmpSuiteManifest()) {
    listed.insert(file.path);
    if (file.expected == CorpusExpectation::LoadExactly) {
      EXPECT_FALSE(file.reference.empty()) << file.path;
    }
  }
  std::set<std::string> present;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testing::BmpSuiteDir()))
    if (entry.path().extension() == ".bmp")
      present.insert(std::filesystem::relative(entry.path(), testing::BmpSuiteDir()).string());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed, present);
}

// Files are read for what their content is: the corpus's PNG under a bitmap's name holds
// the pixels of its 5 x 3 bitmap.
TEST(BmpSuiteByContent, APngUnderABitmapsNameIsReadAsThePngItIs) {
  const Picture picture = LoadPicture((testing::BmpSuiteDir() / "extra/png-renamed.bmp").string());
  const Picture reference = testing::PictureFromRgbFile(testing::BmpSuiteDir() / "extra/rgb24-5x3.rgb", 5, 3);
  EXPECT_EQ(testing::MaxChannelDifference(picture, reference), 0);
}

}  // namespace
}  // namespace orvex
