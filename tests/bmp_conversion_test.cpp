#include <cctype>
#include <string>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <gtest/gtest.h>

#include "corpus_manifest.h"
#include "io/picture.h"
#include "io/picture_file.h"

namespace orvex {
namespace {

// The corpus draws one picture in every depth and coding. Where an encoding holds the
// same colours as another, both must decode alike; where it holds fewer bits, the
// result must stay within the rounding of those bits.
struct Equivalence {
  const char* file;
  const char* like;  // a bitmap of the corpus, or the .rgb rendering of the 24-bit file
  int tolerance;
};

void PrintTo(const Equivalence& e, std::ostream* out) { *out << e.file << " like " << e.like; }

Picture LoadFromSuite(const std::string& name) {
  const auto path = testing::BmpSuiteDir() / name;
  if (path.extension() == ".rgb") return testing::PictureFromRgbFile(path, 127, 64);
  return LoadPicture(path.string());
}

class DecodesLike : public ::testing::TestWithParam<Equivalence> {};

TEST_P(DecodesLike, AnotherEncodingOfTheSamePicture) {
  const Equivalence& e = GetParam();
  EXPECT_LE(testing::MaxChannelDifference(LoadFromSuite(e.file), LoadFromSuite(e.like)), e.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    BmpSuite, DecodesLike,
    ::testing::Values(
        // 8 bits a channel or more: exact, up to the rounding of 10- and 11-bit fields.
        Equivalence{"g/rgb32.bmp", "g/rgb24.rgb", 0}, Equivalence{"g/rgb32bf.bmp", "g/rgb24.rgb", 0},
        Equivalence{"g/rgb32bfdef.bmp", "g/rgb24.rgb", 0}, Equivalence{"q/rgb32-xbgr.bmp", "g/rgb24.rgb", 0},
        Equivalence{"q/rgb32fakealpha.bmp", "g/rgb24.rgb", 0}, Equivalence{"q/rgb32h52.bmp", "g/rgb24.rgb", 0},
        Equivalence{"q/rgb32-111110.bmp", "g/rgb24.rgb", 1}, Equivalence{"q/rgb32-7187.bmp", "g/rgb24.rgb", 1},
        // 5 bits a channel: half a step of 255 / 31. A decoder that shifts instead of
        // scaling tops out at 248 and misses by 7.
        Equivalence{"g/rgb16.bmp", "g/rgb24.rgb", 4}, Equivalence{"g/rgb16bfdef.bmp", "g/rgb24.rgb", 4},
        Equivalence{"g/rgb16-565.bmp", "g/rgb24.rgb", 4}, Equivalence{"g/rgb16-565pal.bmp", "g/rgb24.rgb", 4},
        Equivalence{"q/rgb16faketrns.bmp", "g/rgb24.rgb", 4}, Equivalence{"q/rgba16-5551.bmp", "g/rgb24.rgb", 4},
        // The alpha pictures: the same colours whatever the layout of the masks.
        Equivalence{"q/rgba32-2.bmp", "q/rgba32-1.bmp", 0}, Equivalence{"q/rgba32-1010102.bmp", "q/rgba32-1.bmp", 0},
        Equivalence{"q/rgba32-81284.bmp", "q/rgba32-1.bmp", 0}, Equivalence{"q/rgba32abf.bmp", "q/rgba32-1.bmp", 0},
        Equivalence{"q/rgba32h56.bmp", "q/rgba32-1.bmp", 0},
        // One palette, every header, offset, palette length, orientation and coding.
        Equivalence{"g/pal8-0.bmp", "g/pal8.bmp", 0}, Equivalence{"g/pal8os2.bmp", "g/pal8.bmp", 0},
        Equivalence{"g/pal8rle.bmp", "g/pal8.bmp", 0}, Equivalence{"g/pal8topdown.bmp", "g/pal8.bmp", 0},
        Equivalence{"g/pal8v4.bmp", "g/pal8.bmp", 0}, Equivalence{"g/pal8v5.bmp", "g/pal8.bmp", 0},
        Equivalence{"q/pal8offs.bmp", "g/pal8.bmp", 0}, Equivalence{"q/pal8os2-hs.bmp", "g/pal8.bmp", 0},
        Equivalence{"q/pal8os2-sz.bmp", "g/pal8.bmp", 0}, Equivalence{"q/pal8os2sp.bmp", "g/pal8.bmp", 0},
        Equivalence{"q/pal8os2v2-16.bmp", "g/pal8.bmp", 0}, Equivalence{"q/pal8os2v2-40sz.bmp", "g/pal8.bmp", 0},
        Equivalence{"q/pal8os2v2-sz.bmp", "g/pal8.bmp", 0}, Equivalence{"q/pal8os2v2.bmp", "g/pal8.bmp", 0},
        Equivalence{"q/pal8oversizepal.bmp", "g/pal8.bmp", 0}, Equivalence{"g/pal4rle.bmp", "g/pal4.bmp", 0},
        Equivalence{"g/pal1wb.bmp", "g/pal1.bmp", 0}),
    [](const ::testing::TestParamInfo<Equivalence>& info) {
      std::string name = info.param.file;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The anchors of the groups above, checked against Qt's own bitmap reader, which agrees
// with the corpus for these plain files.
class DecodesLikeQt : public ::testing::TestWithParam<const char*> {};

TEST_P(DecodesLikeQt, PlainIndexedAndAlphaFiles) {
  const auto path = testing::BmpSuiteDir() / GetParam();
  QImageReader reader(QString::fromStdString(path.string()));
  const QImage qt = reader.read().convertToFormat(QImage::Format_BGR888);
  ASSERT_FALSE(qt.isNull()) << reader.errorString().toStdString();
  const Picture ours = LoadPicture(path.string());
  ASSERT_EQ(ours.width(), qt.width());
  ASSERT_EQ(ours.height(), qt.height());
  for (int y = 0; y < qt.height(); ++y)
    ASSERT_TRUE(std::equal(ours.row(y), ours.row(y) + 3 * ours.width(), qt.constScanLine(y))) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(BmpSuite, DecodesLikeQt,
                         ::testing::Values("g/pal1.bmp", "g/pal1bg.bmp", "g/pal4.bmp", "g/pal4gs.bmp",
                                           "g/pal8.bmp", "g/pal8gs.bmp", "g/pal8w125.bmp", "q/rgba32-1.bmp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace orvex
