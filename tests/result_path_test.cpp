/*
 * Checks how the names of results, previews and sheets are built, and how such names are read back
 * to their source. Most tests take DefaultJob, change the few fields they are about and compare
 * whole strings, so a change to a piece, its order or its underscores shows at once. Number
 * formatting is tested by itself first, because the slope and Alfa pieces carry numbers in that
 * form. Later tests feed the builders' output to ResultSourceBase, so a piece that changes in the
 * builders must also be accepted by the reader. The locale test changes process-wide state and
 * puts the locale back at its end.
 */
#include "engine/result_path.h"

#include <cctype>
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/image_job.h"
#include "test_images.h"

namespace orvex {
namespace {

// One number as typed and the text expected for what is stored of it, once with a comma and once
// with a point as separator.
struct ShortFormCase {
  const char* typed;
  // The value after rounding to float. 0.01f is slightly less than 0.01, yet it must print as
  // 0,01.
  float stored;
  bool reciprocal;  // the slope: the name shows 1 / InverseSlope
  const char* comma;
  const char* dot;
};

class ShortGeneralForm : public ::testing::TestWithParam<ShortFormCase> {};

TEST_P(ShortGeneralForm, WritesTwoSignificantDigitsWithTheLocaleSeparator) {
  const ShortFormCase& c = GetParam();
  // The reciprocal is taken in long double, so the float rounding of the stored inverse is not
  // followed by a second one. A slope of 12.5 is stored as about 0.08 and comes back as about
  // 12.5, which two digits turn into 13.
  const long double value =
      c.reciprocal ? 1.0L / static_cast<long double>(c.stored) : static_cast<long double>(c.stored);
  EXPECT_EQ(FormatShortGeneral(value, ","), c.comma) << "typed " << c.typed;
  EXPECT_EQ(FormatShortGeneral(value, "."), c.dot) << "typed " << c.typed;
}

// The rows mark where the form switches. 30 stays plain while 100 becomes 1E2, and 0.0001 stays
// plain while 0.00005 becomes 5E-5. The choice follows the rounded value: 99.6 rounds to 100 and
// so prints as 1E2, while 9.96 prints as 10. 0.125 and 2.25 are exact in binary, so they are true
// halves; rounding to even would give 0.12 and 2.2 instead of the expected 0.13 and 2.3.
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
      // GoogleTest accepts only letters, digits and underscores in a parameter's name, and each
      // name must be unique. "slope 2,5" becomes slope_2_5, so two rows whose texts differ only in
      // punctuation would clash. The cast to unsigned char matters because isalnum is undefined
      // for negative values.
      std::string name = info.param.typed;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The job most tests here start from. With a point as separator its pieces are
// _FI_SLOPE_5_WPGW_SS_0.01, a string repeated in expected names throughout, so changing a value
// here breaks many rows. Fields not set keep the initial values of ImageJob.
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

// Between them the two jobs cover both forms of each piece: FI or LLL with its factor, SLOPE with
// its number or SIGN alone, WPGW or LIN, and KOG present or absent. The folder must come through
// untouched with backslashes as well as with slashes.
TEST(BuildResultPath, WholeNamesOfTheWindowDefaultsAndOfASubsampledSignJob) {
  EXPECT_EQ(BuildResultPath(DefaultJob("D:\\pics\\lake.bmp"), PictureFormat::Bmp, ","),
            "D:\\pics\\lake_FI_SLOPE_5_WPGW_SS_0,01.bmp");
  EXPECT_EQ(BuildResultPath(DefaultJob("/pics/lake.bmp"), PictureFormat::Bmp, "."), "/pics/lake_FI_SLOPE_5_WPGW_SS_0.01.bmp");

  ImageJob job = DefaultJob("D:\\pics\\lake.bmp");
  job.SubsetMode = SubsetMode::Subsampled;
  job.SubFactor = 8;
  job.Shape = Shape::Sign;
  // A sign job has no slope, and its expected name has SIGN with no number after it.
  job.InverseSlope = 0;
  job.Scaling = Scaling::Linear;
  job.KeepOriginalGray = true;
  // The KOG piece ends in an underscore of its own, which stands directly before the extension.
  EXPECT_EQ(BuildResultPath(job, PictureFormat::Bmp, ","), "D:\\pics\\lake_LLL_8_SIGN_LIN_SS_0,01_KOG_.bmp");
  EXPECT_EQ(BuildResultPath(job, PictureFormat::Bmp, "."), "D:\\pics\\lake_LLL_8_SIGN_LIN_SS_0.01_KOG_.bmp");
}

TEST(BuildResultPath, NamesComeFromStoredValuesNotTypedTexts) {
  ImageJob typed_5 = DefaultJob("a.bmp");
  ImageJob typed_5_0 = DefaultJob("a.bmp");
  // 5 and 5.0, or 0.01 and 0.010, end as the same stored numbers, so the names must be equal too;
  // the way a number was typed leaves no trace.
  typed_5_0.InverseSlope = InverseSlopeFromSlope(5.0);
  typed_5_0.Alfa = static_cast<float>(0.010);
  EXPECT_EQ(BuildResultPath(typed_5, PictureFormat::Bmp, ","), BuildResultPath(typed_5_0, PictureFormat::Bmp, ","));

  ImageJob sign = DefaultJob("a.bmp");
  sign.Shape = Shape::Sign;
  sign.InverseSlope = 0;
  EXPECT_EQ(BuildResultPath(sign, PictureFormat::Bmp, ","), "a_FI_SIGN_WPGW_SS_0,01.bmp");
}

// The window's application takes the user's locale for the C library too; where its
// decimal point is more than one byte (U+066B in ps_AF), the digits must still be read
// right. The locale is built here from the system's locale sources when it has them.
TEST(ShortGeneralFormUnderTheCLocale, DigitsDoNotDependOnTheCLibrarysDecimalPoint) {
  // Inside orvex, plain testing means orvex::testing, which is why GoogleTest's own names are
  // written with ::testing in this code. The compiled locale is put in this temporary folder, so
  // the system's locales are not touched.
  testing::TempDir locales;
  const std::string build = "localedef -i ps_AF -f UTF-8 " + (locales / "ps_AF.UTF-8").string() +
                            " >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "no locale sources to build ps_AF.UTF-8 from";
  // The C library looks for locales under LOCPATH, so it has to be set before setlocale is asked
  // for the new one.
  setenv("LOCPATH", locales.path().c_str(), 1);
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because the next setlocale call may overwrite the text the pointer refers
  // to.
  const std::string restore = previous ? previous : "C";
  ASSERT_NE(setlocale(LC_NUMERIC, "ps_AF.UTF-8"), nullptr);
  // Makes sure the two-byte decimal point is really in force; with a one-byte point the checks
  // below would pass without testing anything new.
  ASSERT_STREQ(localeconv()->decimal_point, "\xD9\xAB");

  const std::string separator = "\xD9\xAB";
  // The separator is passed in and the digits must be unaffected by the locale: a plain number, a
  // reciprocal and a number with an exponent each go through it.
  EXPECT_EQ(FormatShortGeneral(0.01f, separator), "0" + separator + "01");
  EXPECT_EQ(FormatShortGeneral(1.0L / InverseSlopeFromSlope(2.5), separator), "2" + separator + "5");
  EXPECT_EQ(FormatShortGeneral(150, separator), "1" + separator + "5E2");

  // The locale belongs to the whole process, so tests that run later would otherwise inherit it.
  setlocale(LC_NUMERIC, restore.c_str());
  unsetenv("LOCPATH");
}

// A source name with the format found for it, the format chosen for the result, and the full name
// expected.
struct NameCase {
  const char* name;
  const char* source;
  PictureFormat source_format;
  // Either Same() or a PictureFormat, which converts to ResultFormat by itself.
  ResultFormat chosen;
  const char* result;
};

class ResultName : public ::testing::TestWithParam<NameCase> {};

// The source's name without its extension, only when it has one, then the pieces, then
// the extension of the result's format; every bitmap keeps the name it always had.
TEST_P(ResultName, KeepsTheSourcesFolderAndNameAndTakesTheResultsExtension) {
  const NameCase& c = GetParam();
  ImageJob job = DefaultJob(c.source);
  job.ResultFormat = c.chosen;
  EXPECT_EQ(BuildResultPath(job, c.source_format, "."), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ResultName,
    ::testing::Values(
        NameCase{"Bitmap", "/p/lake.bmp", PictureFormat::Bmp, ResultFormat::Same(), "/p/lake_FI_SLOPE_5_WPGW_SS_0.01.bmp"},
        NameCase{"BitmapInCapitals", "/p/LAKE.BMP", PictureFormat::Bmp, ResultFormat::Same(),
                 "/p/LAKE_FI_SLOPE_5_WPGW_SS_0.01.bmp"},
        NameCase{"Jpeg", "/p/x.jpeg", PictureFormat::Jpeg, ResultFormat::Same(), "/p/x_FI_SLOPE_5_WPGW_SS_0.01.jpg"},
        NameCase{"JpegAsPng", "/p/x.jpg", PictureFormat::Jpeg, PictureFormat::Png, "/p/x_FI_SLOPE_5_WPGW_SS_0.01.png"},
        NameCase{"PngAsBitmap", "/p/x.png", PictureFormat::Png, PictureFormat::Bmp, "/p/x_FI_SLOPE_5_WPGW_SS_0.01.bmp"},
        NameCase{"Tiff", "/p/scan.tiff", PictureFormat::Tiff, ResultFormat::Same(),
                 "/p/scan_FI_SLOPE_5_WPGW_SS_0.01.tif"},
        NameCase{"WebpAsJpeg", "/p/w.webp", PictureFormat::Webp, PictureFormat::Jpeg,
                 "/p/w_FI_SLOPE_5_WPGW_SS_0.01.jpg"},
        NameCase{"HeifGivesPng", "/p/phone.HEIC", PictureFormat::Heif, ResultFormat::Same(),
                 "/p/phone_FI_SLOPE_5_WPGW_SS_0.01.png"},
        NameCase{"HeifAsTiff", "/p/phone.heic", PictureFormat::Heif, PictureFormat::Tiff,
                 "/p/phone_FI_SLOPE_5_WPGW_SS_0.01.tif"},
        // No extension: the whole name stays, so photo1 and photo2 no longer meet, and a
        // result stays in its source's folder.
        NameCase{"NoExtension", "photo1", PictureFormat::Jpeg, ResultFormat::Same(), "photo1_FI_SLOPE_5_WPGW_SS_0.01.jpg"},
        NameCase{"NoExtensionInAFolder", "deep/er/x", PictureFormat::Bmp, ResultFormat::Same(),
                 "deep/er/x_FI_SLOPE_5_WPGW_SS_0.01.bmp"},
        NameCase{"DotInAFolderName", "/p.q/x", PictureFormat::Png, ResultFormat::Same(), "/p.q/x_FI_SLOPE_5_WPGW_SS_0.01.png"},
        NameCase{"HiddenFile", "/p/.x", PictureFormat::Png, ResultFormat::Same(), "/p/.x_FI_SLOPE_5_WPGW_SS_0.01.png"},
        NameCase{"TrailingDot", "/p/x.", PictureFormat::Png, ResultFormat::Same(), "/p/x._FI_SLOPE_5_WPGW_SS_0.01.png"},
        NameCase{"LastDotOnly", "/p/a.b.jpg", PictureFormat::Jpeg, ResultFormat::Same(),
                 "/p/a.b_FI_SLOPE_5_WPGW_SS_0.01.jpg"},
        NameCase{"Utf8", "/p/caf\xC3\xA9.\xC3\xA9\xC3\xA9", PictureFormat::Webp, ResultFormat::Same(),
                 "/p/caf\xC3\xA9_FI_SLOPE_5_WPGW_SS_0.01.webp"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// A chosen format wins for each source tried, Heif included; the fallback to Png applies when
// nothing is chosen.
TEST(ResultPictureFormat, TheSourcesOwnUnlessChosenAndPngForWhatOrvexDoesNotWrite) {
  ImageJob job = DefaultJob("x");
  EXPECT_EQ(ResultPictureFormat(job, PictureFormat::Bmp), PictureFormat::Bmp);
  EXPECT_EQ(ResultPictureFormat(job, PictureFormat::Jpeg), PictureFormat::Jpeg);
  EXPECT_EQ(ResultPictureFormat(job, PictureFormat::Heif), PictureFormat::Png);
  job.ResultFormat = PictureFormat::Webp;
  EXPECT_EQ(ResultPictureFormat(job, PictureFormat::Bmp), PictureFormat::Webp);
  EXPECT_EQ(ResultPictureFormat(job, PictureFormat::Heif), PictureFormat::Webp);
}

struct PreviewNameCase {
  const char* name;
  const char* source;
  // BuildPreviewPath is not given this; it serves to build the result's name that the preview is
  // compared with.
  PictureFormat source_format;
  ResultFormat chosen;
  bool subsampled;
  const char* separator;
  int side;
  const char* preview;
};

class PreviewName : public ::testing::TestWithParam<PreviewNameCase> {};

// A preview is named like the result, whatever the result's format, with the side asked
// for before ".png"; under the locale's separator as results are.
TEST_P(PreviewName, IsTheResultsNameWithItsSideAndPng) {
  const PreviewNameCase& c = GetParam();
  ImageJob job = DefaultJob(c.source);
  job.ResultFormat = c.chosen;
  if (c.subsampled) {
    job.SubsetMode = SubsetMode::Subsampled;
    job.SubFactor = 8;
  }
  const std::string preview = BuildPreviewPath(job, c.separator, c.side);
  EXPECT_EQ(preview, c.preview);
  const std::string result = BuildResultPath(job, c.source_format, c.separator);
  const std::string extension(ResultExtension(ResultPictureFormat(job, c.source_format)));
  // Second check, derived from the result instead of written out. For JpegAsTiff the result ends
  // in 0.01.tif; its last four characters go and _PREVIEW_800.png is added. The subtraction relies
  // on ResultExtension including the dot.
  EXPECT_EQ(preview, result.substr(0, result.size() - extension.size()) + "_PREVIEW_" + std::to_string(c.side) +
                         ".png");
}

// In the ArabicSeparator row the literal is split before 01 because a hex escape takes every hex
// digit that follows it; joined, \xAB01 would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Sources, PreviewName,
    ::testing::Values(
        PreviewNameCase{"Jpeg", "/p/lake.jpg", PictureFormat::Jpeg, ResultFormat::Same(), false, ".", 1600,
                        "/p/lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.png"},
        PreviewNameCase{"JpegAsTiff", "/p/lake.jpg", PictureFormat::Jpeg, PictureFormat::Tiff, false, ".", 800,
                        "/p/lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_800.png"},
        PreviewNameCase{"Bitmap", "lake.bmp", PictureFormat::Bmp, ResultFormat::Same(), false, ".", 16,
                        "lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_16.png"},
        PreviewNameCase{"PngAsWebp", "/p/x.png", PictureFormat::Png, PictureFormat::Webp, false, ".", 1600,
                        "/p/x_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.png"},
        PreviewNameCase{"Heif", "/p/phone.heic", PictureFormat::Heif, ResultFormat::Same(), false, ".", 1024,
                        "/p/phone_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1024.png"},
        PreviewNameCase{"Subsampled", "/p/lake.jpg", PictureFormat::Jpeg, ResultFormat::Same(), true, ".", 1600,
                        "/p/lake_LLL_8_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.png"},
        PreviewNameCase{"CommaLocale", "/p/lake.jpg", PictureFormat::Jpeg, ResultFormat::Same(), false, ",", 1600,
                        "/p/lake_FI_SLOPE_5_WPGW_SS_0,01_PREVIEW_1600.png"},
        PreviewNameCase{"ArabicSeparator", "/p/lake.tif", PictureFormat::Tiff, ResultFormat::Same(), true,
                        "\xD9\xAB", 600, "/p/lake_LLL_8_SLOPE_5_WPGW_SS_0\xD9\xAB" "01_PREVIEW_600.png"},
        PreviewNameCase{"NoExtension", "deep/er/x", PictureFormat::Bmp, ResultFormat::Same(), false, ".", 64,
                        "deep/er/x_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_64.png"}),
    [](const ::testing::TestParamInfo<PreviewNameCase>& info) { return std::string(info.param.name); });

// A sheet's name takes nothing from a job, so the source is the sole input. The rules for what
// counts as an extension are those of results.
TEST(BuildSheetPath, IsTheSourcesNameWithoutItsExtensionAndSheetPng) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.jpg", "photo_SHEET.png"},
      {"/p/a.b.png", "/p/a.b_SHEET.png"},
      {"/p.q/x", "/p.q/x_SHEET.png"},
      {"/p/.x", "/p/.x_SHEET.png"},
  };
  for (const auto& [source, sheet] : cases) EXPECT_EQ(BuildSheetPath(source), sheet) << source;
}

// What a preview or a sheet run saves is known for this program's output of its source,
// under any separator and side; names that only look alike are not.
TEST(ResultSourceBase, RecognisesPreviewsAndSheets) {
  ImageJob subsampled = DefaultJob("/p/lake.jpg");
  subsampled.SubsetMode = SubsetMode::Subsampled;
  subsampled.SubFactor = 16;
  // Puts KOG's closing underscore next to the preview's opening one, as in _KOG__PREVIEW_16.png,
  // which the reader must still take apart.
  subsampled.KeepOriginalGray = true;
  for (const ImageJob& job : {DefaultJob("/p/lake.jpg"), subsampled})
    for (const char* separator : {".", ",", "\xD9\xAB"})
      for (const int side : {16, 1600, 123456}) {
        const std::string preview = BuildPreviewPath(job, separator, side);
        // The base comes back without an extension, since the name of a preview does not hold the
        // one its source had.
        EXPECT_EQ(ResultSourceBase(preview), "/p/lake") << preview;
      }
  EXPECT_EQ(ResultSourceBase(BuildSheetPath("/p/lake.jpg")), "/p/lake");
  EXPECT_EQ(ResultSourceBase(BuildSheetPath("photo1")), "photo1");
  // A sheet of a result leads back to the result.
  EXPECT_EQ(ResultSourceBase("lake_FI_SLOPE_5_WPGW_SS_0.01_SHEET.png"), "lake_FI_SLOPE_5_WPGW_SS_0.01");

  // Each name misses by one thing: no settings pieces, no side, a letter in the side, another
  // extension, other capitals, text after the extension, or nothing before _SHEET. Matching is
  // therefore sensitive to case, and an empty base is refused.
  for (const char* other :
       {"lake_PREVIEW_1600.png", "lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_.png", "lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_16x.png",
        "lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.jpg", "lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.PNG",
        "lake_FI_SLOPE_5_WPGW_SS_0.01_preview_1600.png", "lake_SHEET.jpg", "lake_sheet.png", "lake_SHEET.png.txt",
        "_SHEET.png", "/p/_SHEET.png"})
    EXPECT_EQ(ResultSourceBase(other), std::nullopt) << other;
}

// A run over a folder passes over the previews and sheets of its pictures as it passes
// over their results, and processes those whose source is not among the names.
TEST(SourcesNamedTogether, PreviewsAndSheetsOfSourcesNamedWithThem) {
  // The set is given every name at once, sources and outputs mixed. SourceOf goes from a preview
  // to its base /p/lake and from there to the listed /p/lake.jpg, extension included. The river
  // and sea names have a valid form, but no listed name has their base, so they give nothing.
  const SourcesNamedTogether together({"/p/lake.jpg", "/p/lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_800.png",
                                       "/p/lake_SHEET.png", "/p/river_SHEET.png", "/p/sea_FI_SIGN_LIN_SS_0_PREVIEW_64.png"});
  EXPECT_EQ(together.SourceOf("/p/lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_800.png"), "/p/lake.jpg");
  EXPECT_EQ(together.SourceOf("/p/lake_SHEET.png"), "/p/lake.jpg");
  EXPECT_EQ(together.SourceOf("/p/lake.jpg"), std::nullopt);
  EXPECT_EQ(together.SourceOf("/p/river_SHEET.png"), std::nullopt);
  EXPECT_EQ(together.SourceOf("/p/sea_FI_SIGN_LIN_SS_0_PREVIEW_64.png"), std::nullopt);
}

// Every name BuildResultPath makes is known for a result, under any locale's separator,
// and leads back to its source; names that only look alike are not.
TEST(ResultSourceBase, RecognisesEveryResultNameAndNothingElse) {
  ImageJob subsampled = DefaultJob("/p/lake.jpg");
  subsampled.SubsetMode = SubsetMode::Subsampled;
  subsampled.SubFactor = 16;
  subsampled.Shape = Shape::Sign;
  subsampled.InverseSlope = 0;
  subsampled.Scaling = Scaling::Linear;
  subsampled.KeepOriginalGray = true;
  // Numbers with exponents: 150 is written 1.5E2 and 0.00005 is written 5E-5, so the reader must
  // accept an E and a minus sign inside a number.
  ImageJob odd_numbers = DefaultJob("/p/lake.jpg");
  odd_numbers.InverseSlope = InverseSlopeFromSlope(150);
  odd_numbers.Alfa = 0.00005f;
  // Three jobs, three separators and three formats make 27 names. Heif stands for the case where
  // the result's extension comes from the fallback to Png.
  for (const ImageJob& job : {DefaultJob("/p/lake.jpg"), subsampled, odd_numbers})
    for (const char* separator : {".", ",", "\xD9\xAB"})
      for (const PictureFormat format : {PictureFormat::Bmp, PictureFormat::Jpeg, PictureFormat::Heif}) {
        const std::string result = BuildResultPath(job, format, separator);
        EXPECT_EQ(ResultSourceBase(result), "/p/lake") << result;
      }
  // A result of a result leads back to the first result.
  EXPECT_EQ(ResultSourceBase("c_FI_SLOPE_5_WPGW_SS_0.01_FI_SLOPE_5_WPGW_SS_0.01.jpg"), "c_FI_SLOPE_5_WPGW_SS_0.01");

  // A plain source comes first, then names with one flaw each: an extension results do not get, an
  // empty Alfa, slope or factor, an unknown scaling or subset piece, a stray letter after Alfa,
  // and a second extension.
  for (const char* other : {"/p/lake.jpg", "lake_FI_SLOPE_5_WPGW_SS_0.01.heic", "lake_FI_SLOPE_5_WPGW_SS_.jpg",
                            "lake_FI_SLOPE__WPGW_SS_0.01.png", "lake_FI_SLOPE_5_GW_SS_0.01.png",
                            "lake_LLL__SIGN_LIN_SS_0.01.bmp", "lake_XX_SIGN_LIN_SS_0.01.bmp",
                            "lake_FI_SIGN_LIN_SS_0.01x.bmp", "lake_FI_SLOPE_5_WPGW_SS_0.01.jpg.txt"})
    EXPECT_EQ(ResultSourceBase(other), std::nullopt) << other;
}

}  // namespace
}  // namespace orvex
