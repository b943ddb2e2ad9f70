// A photo's XMP and EXIF made to agree with its pixels once they are upright.
#include "io/upright_metadata.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orvex {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(XmpUpright, SaysUprightWhereverTheOrientationIsStated) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(<rdf:Description tiff:Orientation="6" tiff:Make="X"/>)",
       R"(<rdf:Description tiff:Orientation="1" tiff:Make="X"/>)"},
      {"<rdf:Description tiff:Orientation='8'/>", "<rdf:Description tiff:Orientation='1'/>"},
      {"<rdf:Description tiff:Orientation = \"3\"/>", "<rdf:Description tiff:Orientation = \"1\"/>"},
      {"<tiff:Orientation>5</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
      {"<tiff:Orientation>\n 7 </tiff:Orientation>", "<tiff:Orientation>\n 1 </tiff:Orientation>"},
      // Twice, as an attribute and again in a second description.
      {"<a tiff:Orientation='6'/><b><tiff:Orientation>6</tiff:Orientation></b>",
       "<a tiff:Orientation='1'/><b><tiff:Orientation>1</tiff:Orientation></b>"},
      // Upright already, none stated, or no value where one is expected: as it was.
      {"<a tiff:Orientation='1'/>", "<a tiff:Orientation='1'/>"},
      {"<a exif:PixelXDimension='6'/>", "<a exif:PixelXDimension='6'/>"},
      {"<a tiff:Orientation", "<a tiff:Orientation"},
      {"<a tiff:Orientation=''/>", "<a tiff:Orientation=''/>"},
      {"", ""}};
  for (const auto& [xmp, upright] : cases) EXPECT_EQ(Text(XmpUpright(Bytes(xmp))), upright) << xmp;
}

// A TIFF structure of one byte order: header, a first directory of one entry linked to a
// second holding the thumbnail's place and length, then the thumbnail.
std::vector<std::uint8_t> ExifBlock(bool big_endian, bool with_header) {
  std::vector<std::uint8_t> tiff;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      tiff.push_back(static_cast<std::uint8_t>(value >> (8 * (big_endian ? bytes - 1 - i : i))));
  };
  tiff.push_back(big_endian ? 'M' : 'I');
  tiff.push_back(big_endian ? 'M' : 'I');
  put(42, 2);
  put(8, 4);
  put(1, 2);  // first directory at 8: orientation 6
  put(0x0112, 2), put(3, 2), put(1, 4), put(6, 2), put(0, 2);
  put(26, 4);  // the second at 26
  put(2, 2);
  put(0x0201, 2), put(4, 2), put(1, 4), put(56, 4);
  put(0x0202, 2), put(4, 2), put(1, 4), put(4, 4);
  put(0, 4);
  for (std::uint8_t b : {0xFF, 0xD8, 0xFF, 0xD9}) tiff.push_back(b);  // at 56
  if (!with_header) return tiff;
  const std::uint8_t header[] = {'E', 'x', 'i', 'f', 0, 0};
  std::vector<std::uint8_t> block(std::begin(header), std::end(header));
  block.insert(block.end(), tiff.begin(), tiff.end());
  return block;
}

TEST(ExifWithoutThumbnail, UnlinksTheSecondDirectoryAndClearsTheThumbnail) {
  for (const bool big_endian : {false, true})
    for (const bool with_header : {false, true}) {
      SCOPED_TRACE(std::to_string(big_endian) + std::to_string(with_header));
      const std::vector<std::uint8_t> block = ExifBlock(big_endian, with_header);
      const std::size_t start = with_header ? 6 : 0;
      const std::vector<std::uint8_t> without = ExifWithoutThumbnail(block);
      ASSERT_EQ(without.size(), block.size());
      std::vector<std::uint8_t> expected = block;
      for (std::size_t i = 22; i < 26; ++i) expected[start + i] = 0;  // the link
      for (std::size_t i = 56; i < 60; ++i) expected[start + i] = 0;  // the thumbnail
      EXPECT_EQ(without, expected);
    }
}

TEST(ExifWithoutThumbnail, LeavesWhatItCannotReadAsItWas) {
  std::vector<std::uint8_t> pointing_past_the_end = ExifBlock(false, true);
  pointing_past_the_end[6 + 4] = 200;  // the first directory beyond the block
  std::vector<std::uint8_t> clipped_thumbnail = ExifBlock(false, false);
  clipped_thumbnail.resize(58);  // the thumbnail cut short: the link goes, the rest stays
  std::vector<std::uint8_t> unlinked_clipped = clipped_thumbnail;
  for (std::size_t i = 22; i < 26; ++i) unlinked_clipped[i] = 0;
  const std::vector<std::uint8_t> not_tiff = {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0};
  const std::vector<std::uint8_t> short_block = {'I', 'I', 42};
  EXPECT_EQ(ExifWithoutThumbnail(pointing_past_the_end), pointing_past_the_end);
  EXPECT_EQ(ExifWithoutThumbnail(clipped_thumbnail), unlinked_clipped);
  EXPECT_EQ(ExifWithoutThumbnail(not_tiff), not_tiff);
  EXPECT_EQ(ExifWithoutThumbnail(short_block), short_block);
  EXPECT_TRUE(ExifWithoutThumbnail({}).empty());
}

}  // namespace
}  // namespace orvex
