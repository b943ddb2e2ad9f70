// Every row of the format table does what the row says: a writable format round-trips
// through the programs' own savers and loaders and is told by its content, its results
// are recognised as results, its extensions are offered in the open dialog and its MIME
// types declared by the desktop entry.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/result_format.h"
#include "engine/result_path.h"
#include "io/picture_file.h"
#include "io/picture_format.h"
#include "support/error.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

std::string RowName(const ::testing::TestParamInfo<PictureFormatRow>& info) { return std::string(info.param.word); }

class FormatRow : public ::testing::TestWithParam<PictureFormatRow> {};

TEST_P(FormatRow, RoundTripsAndIsToldByItsContent) {
  const PictureFormatRow& row = GetParam();
  testing::TempDir dir;
  const int width = 24;
  const int height = 16;
  const std::vector<testing::Bgr> pixels = testing::PhotoLikePixels(width, height, 5);
  testing::WriteFile(dir / "source.bmp", testing::HandMadeBmp24(width, height, pixels));
  const Picture picture = LoadPicture((dir / "source.bmp").string());
  // A name that says nothing: the format is told by the content alone.
  const fs::path saved = dir / "saved";
  if (!row.writable) {
    // Read only (the photo tests read it): refused, leaving nothing.
    EXPECT_THROW(SavePicture(picture, {}, saved.string(), {row.format, 95}), Error);
    EXPECT_FALSE(fs::exists(saved));
    return;
  }
  SavePicture(picture, {}, saved.string(), {row.format, 95});
  EXPECT_EQ(SniffPictureFormat(testing::ReadFile(saved)), row.format);

  const Picture loaded = LoadPicture(saved.string());
  ASSERT_EQ(loaded.width(), width);
  ASSERT_EQ(loaded.height(), height);
  long long total = 0;
  int largest = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = static_cast<std::size_t>(3 * x + c);
        const int d = std::abs(int{loaded.row(y)[at]} - int{picture.row(y)[at]});
        total += d;
        largest = std::max(largest, d);
      }
  if (row.takes_quality) {
    // Lossy at quality 95: close, not equal.
    EXPECT_LE(static_cast<double>(total) / (3.0 * width * height), 3.0);
  } else {
    EXPECT_EQ(largest, 0) << row.name << " is lossless";
  }
}

TEST_P(FormatRow, ResultsAreNamedAndRecognisedAsResults) {
  const PictureFormatRow& row = GetParam();
  ImageJob job;
  job.FileName = "/p/lake.png";
  job.Shape = Shape::Slope;
  job.InverseSlope = 0.2f;
  job.Scaling = Scaling::WPGW;
  job.Alfa = 0.01f;
  if (!row.writable) {
    EXPECT_EQ(ResultPictureFormat(job, row.format), PictureFormat::Png) << "the source's own is PNG then";
    return;
  }
  job.ResultFormat = row.format;
  const std::string result = BuildResultPath(job, PictureFormat::Png, ".");
  EXPECT_TRUE(result.ends_with(row.result_extension)) << result;
  EXPECT_EQ(SourcesNamedTogether({job.FileName, result}).SourceOf(result), job.FileName);
  EXPECT_EQ(ParseResultFormatWord(row.word), ResultFormat(row.format));
  EXPECT_EQ(ResultFormatWord(row.format), row.word);
}

TEST_P(FormatRow, ItsFilesAreOfferedAndDeclared) {
  const PictureFormatRow& row = GetParam();
  const auto offered = ReadableExtensions();
  for (const std::string_view extension : row.extensions)
    EXPECT_NE(std::find(offered.begin(), offered.end(), extension), offered.end()) << extension;
  std::ifstream entry(ORVEX_SOURCE_DIR "/src/ui/resources/orvex.desktop");
  std::stringstream text;
  text << entry.rdbuf();
  std::string mime_line;
  for (std::string line; std::getline(text, line);)
    if (line.starts_with("MimeType=")) mime_line = line;
  ASSERT_FALSE(mime_line.empty()) << "the desktop entry declares no MIME type";
  for (const std::string_view type : row.mime_types)
    EXPECT_NE(mime_line.find(std::string(type) + ";"), std::string::npos) << type << " not declared";
}

INSTANTIATE_TEST_SUITE_P(Table, FormatRow, ::testing::ValuesIn(PictureFormatRows().begin(), PictureFormatRows().end()),
                         RowName);

// The rows are told apart: no file is claimed by two signatures, and the names and words
// are unique.
TEST(FormatTable, RowsAreDistinct) {
  const auto rows = PictureFormatRows();
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      EXPECT_NE(rows[i].format, rows[j].format);
      EXPECT_NE(rows[i].name, rows[j].name);
      EXPECT_NE(rows[i].word, rows[j].word);
      EXPECT_NE(rows[i].result_extension, rows[j].result_extension);
    }
}

}  // namespace
}  // namespace orvex
