#include "engine/result_path.h"

#include <cctype>
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/image_job.h"
#include "test_images.h"

namespace orvex {
namespace {

struct ShortFormCase {
  const char* typed;
  float stored;
  bool reciprocal;  // the slope: the name shows 1 / InverseSlope
  const char* comma;
  const char* dot;
};

class ShortGeneralForm : public ::testing::TestWithParam<ShortFormCase> {};

TEST_P(ShortGeneralForm, WritesTwoSignificantDigitsWithTheLocaleSeparator) {
  const ShortFormCase& c = GetParam();
  const long double value =
      c.reciprocal ? 1.0L / static_cast<long double>(c.stored) : static_cast<long double>(c.stored);
  EXPECT_EQ(FormatShortGeneral(value, ","), c.comma) << "typed " << c.typed;
  EXPECT_EQ(FormatShortGeneral(value, "."), c.dot) << "typed " << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    NameTable, ShortGeneralForm,
    ::testing::Values(ShortFormCase{"slope 5", InverseSlopeFromSlope(5), true, "5", "5"},
                      ShortFormCase{"slope 2,5", InverseSlopeFromSlope(2.5), true, "2,5", "2.5"},
                      ShortFormCase{"slope 0,5", InverseSlopeFromSlope(0.5), true, "0,5", "0.5"},
                      ShortFormCase{"slope 12,5", InverseSlopeFromSlope(12.5), true, "13", "13"},
                      ShortFormCase{"slope 150", InverseSlopeFromSlope(150), true, "1,5E2", "1.5E2"},
                      ShortFormCase{"Alfa 0,01", 0.01f, false, "0,01", "0.01"},
                      ShortFormCase{"Alfa 0,123", 0.123f, false, "0,12", "0.12"},
                      ShortFormCase{"Alfa 0,0001", 0.0001f, false, "0,0001", "0.0001"},
                      ShortFormCase{"Alfa 0,00005", 0.00005f, false, "5E-5", "5E-5"},
                      ShortFormCase{"Alfa 100", 100.0f, false, "1E2", "1E2"},
                      ShortFormCase{"Alfa 0", 0.0f, false, "0", "0"},
                      // Beyond the table: carries, exact halves away from zero, negatives.
                      ShortFormCase{"99,6", 99.6f, false, "1E2", "1E2"},
                      ShortFormCase{"9,96", 9.96f, false, "10", "10"},
                      ShortFormCase{"0,125 (exact half)", 0.125f, false, "0,13", "0.13"},
                      ShortFormCase{"2,25 (exact half)", 2.25f, false, "2,3", "2.3"},
                      ShortFormCase{"-0,5", -0.5f, false, "-0,5", "-0.5"},
                      ShortFormCase{"0,0005", 0.0005f, false, "0,0005", "0.0005"},
                      ShortFormCase{"1234", 1234.0f, false, "1,2E3", "1.2E3"},
                      ShortFormCase{"30", 30.0f, false, "30", "30"}),
    [](const ::testing::TestParamInfo<ShortFormCase>& info) {
      std::string name = info.param.typed;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

ImageJob DefaultJob(const std::string& file) {
  ImageJob job;
  job.FileName = file;
  job.SubsetMode = SubsetMode::FullImage;
  job.Shape = Shape::Slope;
  job.InverseSlope = InverseSlopeFromSlope(5);
  job.Scaling = Scaling::WPGW;
  job.Alfa = 0.01f;
  return job;
}

TEST(BuildResultPath, WholeNamesOfTheWindowDefaultsAndOfASubsampledSignJob) {
  EXPECT_EQ(BuildResultPath(DefaultJob("D:\\pics\\lake.bmp"), ","),
            "D:\\pics\\lake_FI_SLOPE_5_WPGW_SS_0,01.bmp");
  EXPECT_EQ(BuildResultPath(DefaultJob("/pics/lake.bmp"), "."), "/pics/lake_FI_SLOPE_5_WPGW_SS_0.01.bmp");

  ImageJob job = DefaultJob("D:\\pics\\lake.bmp");
  job.SubsetMode = SubsetMode::Subsampled;
  job.SubFactor = 8;
  job.Shape = Shape::Sign;
  job.InverseSlope = 0;
  job.Scaling = Scaling::Linear;
  job.KeepOriginalGray = true;
  EXPECT_EQ(BuildResultPath(job, ","), "D:\\pics\\lake_LLL_8_SIGN_LIN_SS_0,01_KOG_.bmp");
  EXPECT_EQ(BuildResultPath(job, "."), "D:\\pics\\lake_LLL_8_SIGN_LIN_SS_0.01_KOG_.bmp");
}

TEST(BuildResultPath, NamesComeFromStoredValuesNotTypedTexts) {
  ImageJob typed_5 = DefaultJob("a.bmp");
  ImageJob typed_5_0 = DefaultJob("a.bmp");
  typed_5_0.InverseSlope = InverseSlopeFromSlope(5.0);
  typed_5_0.Alfa = static_cast<float>(0.010);
  EXPECT_EQ(BuildResultPath(typed_5, ","), BuildResultPath(typed_5_0, ","));

  ImageJob sign = DefaultJob("a.bmp");
  sign.Shape = Shape::Sign;
  sign.InverseSlope = 0;
  EXPECT_EQ(BuildResultPath(sign, ","), "a_FI_SIGN_WPGW_SS_0,01.bmp");
}

// The window's application takes the user's locale for the C library too; where its
// decimal point is more than one byte (U+066B in ps_AF), the digits must still be read
// right. The locale is built here from the system's locale sources when it has them.
TEST(ShortGeneralFormUnderTheCLocale, DigitsDoNotDependOnTheCLibrarysDecimalPoint) {
  testing::TempDir locales;
  const std::string build = "localedef -i ps_AF -f UTF-8 " + (locales / "ps_AF.UTF-8").string() +
                            " >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "no locale sources to build ps_AF.UTF-8 from";
  setenv("LOCPATH", locales.path().c_str(), 1);
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  const std::string restore = previous ? previous : "C";
  ASSERT_NE(setlocale(LC_NUMERIC, "ps_AF.UTF-8"), nullptr);
  ASSERT_STREQ(localeconv()->decimal_point, "\xD9\xAB");

  const std::string separator = "\xD9\xAB";
  EXPECT_EQ(FormatShortGeneral(0.01f, separator), "0" + separator + "01");
  EXPECT_EQ(FormatShortGeneral(1.0L / InverseSlopeFromSlope(2.5), separator), "2" + separator + "5");
  EXPECT_EQ(FormatShortGeneral(150, separator), "1" + separator + "5E2");

  setlocale(LC_NUMERIC, restore.c_str());
  unsetenv("LOCPATH");
}

TEST(BuildResultPath, CutsTheLastFourCharactersWhateverTheyAre) {
  EXPECT_EQ(BuildResultPath(DefaultJob("C:\\img\\x.jpeg"), ","), "C:\\img\\x._FI_SLOPE_5_WPGW_SS_0,01.bmp");
  // Characters, not bytes: a UTF-8 name keeps whole characters.
  EXPECT_EQ(BasePathOf("/p/caf\xC3\xA9.bmp"), "/p/caf\xC3\xA9");
  EXPECT_EQ(BasePathOf("/p/x.\xC3\xA9\xC3\xA9\xC3\xA9"), "/p/x");
  EXPECT_EQ(BasePathOf("ab"), "");
}

}  // namespace
}  // namespace orvex
