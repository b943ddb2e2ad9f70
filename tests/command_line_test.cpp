/*
 * Turns argument vectors into a CommandLine and checks the inputs, jobs and run settings that come
 * out. Arguments count from left to right: image options change the settings that later inputs
 * take with them, while options of the whole run have to stand before the first image, so the
 * order of the strings in a vector is part of what is tested. Bad arguments must end in a
 * UsageError, whose text is compared loosely in one test and against a full message or its start
 * in a parameterised one. Two more tests search the help text and the man page, which have to
 * follow changes to options, defaults and result names.
 */
#include "cli/command_line.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine/sheet_labels.h"

namespace orvex::cli {
namespace {

// The vector holds the arguments alone, without a program name in front: its first string is
// already an option or an image. Taking it by value lets a test pass a braced list.
CommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, DefaultsAreTheWindowsInitialSettings) {
  const CommandLine command = Parse({"a.bmp"});
  // Stops the test here if the count is wrong, because the next line indexes into the vector.
  ASSERT_EQ(command.inputs.size(), 1u);
  const ImageJob& job = command.inputs[0].job;
  EXPECT_EQ(job.FileName, "a.bmp");
  EXPECT_EQ(job.SubsetMode, SubsetMode::FullImage);
  // 0 is the factor that goes with FullImage; a real sub-sampling factor is at least 1.
  EXPECT_EQ(job.SubFactor, 0);
  EXPECT_EQ(job.Shape, Shape::Slope);
  // The job stores the reciprocal of the slope, so the default slope of 5 appears as 1 / 5 = 0.2.
  // EXPECT_EQ compares floats exactly, so the parsed value has to be the very float that the
  // literal gives.
  EXPECT_EQ(job.InverseSlope, 0.2f);
  EXPECT_EQ(job.Scaling, Scaling::WPGW);
  EXPECT_EQ(job.DistanceKind, 0);
  EXPECT_EQ(job.Alfa, 0.01f);
  EXPECT_FALSE(job.KeepOriginalGray);
  EXPECT_EQ(job.ResultFormat, ResultFormat::Same());
  EXPECT_EQ(job.Quality, 95);
}

TEST(CommandLine, OptionsApplyToTheImagesAfterThem) {
  // One long line with four images, so that each job shows which settings had been read when its
  // name came up. Values are given both as a separate argument and after an equals sign, and both
  // forms have to work.
  const CommandLine command =
      Parse({"first.bmp", "--sign", "--scaling", "linear", "--alfa=0.5", "--keep-gray", "--format", "jpeg",
             "--quality=80", "second.bmp", "--slope", "2.5", "--subsample", "8", "--no-keep-gray", "--format=same",
             "third.bmp", "--full", "--", "--odd.bmp"});
  // The fourth input is "--odd.bmp": after the lone "--" even a string that starts with dashes is
  // a file name.
  ASSERT_EQ(command.inputs.size(), 4u);
  // The first image stands before the options, so it keeps the defaults. A parser that applied the
  // final settings to the whole line would fail here.
  EXPECT_EQ(command.inputs[0].job.Shape, Shape::Slope);
  EXPECT_EQ(command.inputs[0].job.Scaling, Scaling::WPGW);
  EXPECT_EQ(command.inputs[0].job.ResultFormat, ResultFormat::Same());
  EXPECT_EQ(command.inputs[0].job.Quality, 95);

  const ImageJob& second = command.inputs[1].job;
  EXPECT_EQ(second.Shape, Shape::Sign);
  // --sign also clears the reciprocal to 0 and leaves no trace of the default 0.2, so two jobs
  // with the sign shape do not differ by a slope given earlier.
  EXPECT_EQ(second.InverseSlope, 0.0f);
  EXPECT_EQ(second.Scaling, Scaling::Linear);
  EXPECT_EQ(second.Alfa, 0.5f);
  EXPECT_TRUE(second.KeepOriginalGray);
  EXPECT_EQ(second.ResultFormat, PictureFormat::Jpeg);
  EXPECT_EQ(second.Quality, 80);

  // Settings carry on from image to image until an option replaces them. --slope takes back --sign
  // and gives 1 / 2.5 = 0.4, --no-keep-gray and --format=same undo their counterparts, while Alfa
  // 0.5 and quality 80 are left over from the options before the second image.
  const ImageJob& third = command.inputs[2].job;
  EXPECT_EQ(third.Shape, Shape::Slope);
  EXPECT_EQ(third.InverseSlope, 0.4f);
  EXPECT_EQ(third.SubsetMode, SubsetMode::Subsampled);
  EXPECT_EQ(third.SubFactor, 8);
  EXPECT_FALSE(third.KeepOriginalGray);
  EXPECT_EQ(third.Alfa, 0.5f);
  EXPECT_EQ(third.ResultFormat, ResultFormat::Same());
  EXPECT_EQ(third.Quality, 80);

  EXPECT_EQ(command.inputs[3].job.FileName, "--odd.bmp");
  EXPECT_EQ(command.inputs[3].job.SubsetMode, SubsetMode::FullImage);
  // --full resets the factor of 8 as well as the mode, so a full image does not carry an old
  // factor along.
  EXPECT_EQ(command.inputs[3].job.SubFactor, 0);
}

TEST(CommandLine, RefusalsNameTheOption) {
  // The second string of a pair is a text that the message must contain, mostly the option as
  // typed; for -q it is the long name --quiet. Some rows sit on a limit: 1e300 is a finite double
  // but far above the largest float, about 3.4e38, quality 0 and 101 lie just outside 1 to 100,
  // and shard 4/4 fails because the index has to stay below the count.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--slope", "0", "a.bmp"}, "--slope"},
      {{"--slope", "-2", "a.bmp"}, "--slope"},
      {{"--slope", "5,5", "a.bmp"}, "--slope"},
      {{"--alfa", "-0.1", "a.bmp"}, "--alfa"},
      {{"--alfa", "nan", "a.bmp"}, "--alfa"},
      {{"--alfa", "1e300", "a.bmp"}, "--alfa"},
      {{"--subsample", "0", "a.bmp"}, "--subsample"},
      {{"--subsample", "-4", "a.bmp"}, "--subsample"},
      {{"--subsample", "0.9", "a.bmp"}, "--subsample"},
      {{"--scaling", "log", "a.bmp"}, "--scaling"},
      {{"--format", "gif", "a.bmp"}, "--format"},
      {{"--format", "JPEG", "a.bmp"}, "--format"},
      {{"--quality", "0", "a.bmp"}, "--quality"},
      {{"--quality", "101", "a.bmp"}, "--quality"},
      {{"--quality", "92.5", "a.bmp"}, "--quality"},
      {{"a.bmp", "--format", "png"}, "--format"},
      {{"--engine", "magic", "a.bmp"}, "--engine"},
      {{"--threads", "-1", "a.bmp"}, "--threads"},
      {{"--alfa"}, "--alfa"},
      {{"--sign=1", "a.bmp"}, "--sign"},
      {{"--bogus", "a.bmp"}, "--bogus"},
      // Short options that do not exist, and a lone dash: no image is read from a stream.
      {{"-x", "a.bmp"}, "-x"},
      {{"a.bmp", "-"}, "-"},
      // The command line takes whole factors only.
      {{"--subsample", "2.5", "a.bmp"}, "--subsample"},
      // Image options after the last image apply to nothing.
      {{"a.bmp", "--sign"}, "--sign"},
      {{"a.bmp", "--alfa", "0.5", "--keep-gray"}, "--alfa, --keep-gray"},
      // Whole-run options come before the first image.
      {{"a.bmp", "--engine", "exact", "b.bmp"}, "--engine"},
      {{"a.bmp", "-q", "b.bmp"}, "--quiet"},
      {{"a.bmp", "--threads=2", "b.bmp"}, "--threads"},
      {{"--files-from", "list.txt", "--keep-going"}, "--keep-going"},
      {{"a.bmp", "--report", "r.jsonl", "b.bmp"}, "--report"},
      // Options for large archives.
      {{"--files-from"}, "--files-from"},
      {{"--files-from", "-", "--files-from=-"}, "standard input can be read only once"},
      {{"--max-pixels", "0", "a.bmp"}, "--max-pixels"},
      {{"--max-pixels", "many", "a.bmp"}, "--max-pixels"},
      {{"--max-pixels", "-5", "a.bmp"}, "--max-pixels"},
      {{"a.bmp", "--max-pixels", "none", "b.bmp"}, "--max-pixels"},
      {{"--shard", "4/4", "a.bmp"}, "--shard"},
      {{"--shard", "-1/4", "a.bmp"}, "--shard"},
      {{"--shard", "1", "a.bmp"}, "--shard"},
      {{"--shard", "1/0", "a.bmp"}, "--shard"},
      {{"--shard-count", "0", "a.bmp"}, "--shard-count"},
      {{"--shard", "0/2", "--shard-count", "2", "a.bmp"}, "--shard-count"},
      {{"--no-shard", "--shard", "0/2", "a.bmp"}, "--no-shard"},
      {{"--output-dir=", "a.bmp"}, "--output-dir"},
      {{"--keep-going=yes", "a.bmp"}, "--keep-going"},
  };
  for (const auto& [arguments, option] : cases) {
    // Only UsageError is caught. An exception of another type leaves the loop and fails the test,
    // so the parser has to turn the errors of its number conversions into UsageError itself.
    try {
      ParseCommandLine(arguments);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << arguments[0] << " accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(option), std::string::npos) << e.what();
    }
  }
}

TEST(CommandLine, ShortOptionsAndArgumentsAfterTheEndOfOptions) {
  const CommandLine quiet = Parse({"-q", "--engine", "exact", "--threads", "3", "a.bmp"});
  EXPECT_TRUE(quiet.quiet);
  EXPECT_EQ(quiet.engine, AppearanceEngine::Exact);
  EXPECT_EQ(quiet.threads, 3);
  // Help and version need no image: a line without inputs is accepted when one of them is asked
  // for.
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"-V"}).version);
  // Asking for help is never an error, wherever it stands.
  EXPECT_TRUE(Parse({"a.bmp", "--sign", "--help"}).help);

  // The "--" itself is not an input, so three strings remain, and they are file names although two
  // of them are valid short options.
  const CommandLine after_end = Parse({"--", "-q", "-h", "--sign"});
  ASSERT_EQ(after_end.inputs.size(), 3u);
  EXPECT_EQ(after_end.inputs[0].job.FileName, "-q");
  EXPECT_EQ(after_end.inputs[2].job.FileName, "--sign");
  // The flags must stay unset too: it is not enough that the names were stored, they must not also
  // have acted as options.
  EXPECT_FALSE(after_end.quiet);
  EXPECT_FALSE(after_end.help);
}

TEST(CommandLine, ListsTakeTheImageOptionsBeforeThemAndArchiveOptionsTheWholeRun) {
  // The archive options stand before the first input, where options of the whole run belong. Image
  // options are mixed between the inputs: --sign reaches scans.txt, and --slope 3 then reaches
  // both extra.jpg and the second list.
  const CommandLine command =
      Parse({"--keep-going", "--skip-existing", "--output-dir", "out", "--report=-", "--shard", "2/5", "--sign",
             "--files-from", "scans.txt", "--slope", "3", "extra.jpg", "--files-from=-"});
  EXPECT_TRUE(command.keep_going);
  EXPECT_TRUE(command.skip_existing);
  EXPECT_EQ(command.output_directory, "out");
  EXPECT_EQ(command.report, "-");
  // The shard is tested as a condition before it is dereferenced, since a run without --shard need
  // not have one.
  ASSERT_TRUE(command.shard);
  EXPECT_EQ(command.shard->index, 2);
  EXPECT_EQ(command.shard->count, 5);
  ASSERT_EQ(command.inputs.size(), 3u);
  // A list of names takes a place among the inputs in command line order. Its FileName is the name
  // of the list, and is_list is what tells it from an image; "-" names standard input.
  EXPECT_TRUE(command.inputs[0].is_list);
  EXPECT_EQ(command.inputs[0].job.FileName, "scans.txt");
  EXPECT_EQ(command.inputs[0].job.Shape, Shape::Sign);
  EXPECT_FALSE(command.inputs[1].is_list);
  // 1 / 3 has no exact float, so the expected value comes from InverseSlopeFromSlope instead of a
  // rounded literal.
  EXPECT_EQ(command.inputs[1].job.InverseSlope, InverseSlopeFromSlope(3));
  EXPECT_TRUE(command.inputs[2].is_list);
  EXPECT_EQ(command.inputs[2].job.FileName, "-");
  EXPECT_EQ(command.inputs[2].job.Shape, Shape::Slope);
}

TEST(CommandLine, HelpListsEveryOptionWithItsDefault) {
  const std::string help = HelpText();
  // A missing name does not stop the loop, so one run reports each option that the help lacks. A
  // new option has to be added to this list by hand.
  for (const char* option : {"--full", "--subsample", "--sign", "--slope", "--scaling", "--alfa",
                             "--keep-gray", "--no-keep-gray", "--format", "--quality", "--engine", "--threads", "--quiet",
                             "--files-from", "--keep-going", "--skip-existing", "--output-dir", "--report", "--shard",
                             "--shard-count", "--no-shard", "--preview", "--sheet", "--max-pixels",
                             "--help", "--version", "-q", "-h", "-V"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // These texts are matched literally, so a new default or new wording in the help needs a change
  // here. The line break after "webp" makes sure that no further format follows it.
  for (const char* fallback : {"default: --slope 5", "default: wpgw", "default: 0.01", "default: same", "default: 95", "default: 200000000",
                               "--format same|bmp|png|jpeg|tiff|webp\n"})
    EXPECT_NE(help.find(fallback), std::string::npos) << fallback;
}

TEST(CommandLine, TheFormatsExtensionNamesItToo) {
  // Both spellings lead to the same format, but the case counts: "JPEG" is among the refusals
  // above.
  EXPECT_EQ(Parse({"--format", "jpg", "a.bmp"}).inputs[0].job.ResultFormat, PictureFormat::Jpeg);
  EXPECT_EQ(Parse({"--format=jpeg", "a.bmp"}).inputs[0].job.ResultFormat, PictureFormat::Jpeg);
}

// Every piece of a result's name is explained where a user looks: the help and the man page.
TEST(CommandLine, HelpAndManPageExplainTheResultNames) {
  // ORVEX_SOURCE_DIR is a macro that has to be defined when this test is compiled. The page is
  // read from the source tree, as the .in template.
  std::ifstream page(std::string(ORVEX_SOURCE_DIR) + "/src/cli/orvex-cli.1.in");
  const std::string man_page(std::istreambuf_iterator<char>(page), {});
  // A file that cannot be opened reads as an empty string; stopping here gives one clear failure
  // instead of one for each piece.
  ASSERT_FALSE(man_page.empty());
  const std::string help = HelpText();
  for (const char* piece : {"FI", "LLL_F", "SIGN", "SLOPE_S", "LIN", "WPGW", "SS_A", "KOG"}) {
    // The line break and two spaces in front and the space behind tie a piece to the start of its
    // own help line, so "LIN" is not found inside a longer word. In the man page the piece has to
    // follow the bold macro .B instead.
    EXPECT_NE(help.find("\n  " + std::string(piece) + " "), std::string::npos) << piece;
    EXPECT_NE(man_page.find(".B " + std::string(piece)), std::string::npos) << piece;
  }
  // What Alfa does, and where it stops doing anything.
  EXPECT_NE(help.find("flat gray"), std::string::npos);
  // The search does not cross a line break, so the two words have to stay on one line in both
  // texts.
  EXPECT_NE(man_page.find("flat gray"), std::string::npos);
}

TEST(CommandLine, PreviewIsAWholeRunOptionOfOneSide) {
  const CommandLine command = Parse({"--preview", "1600", "--sign", "a.jpg", "b.jpg"});
  EXPECT_EQ(command.preview, 1600);
  EXPECT_FALSE(command.sheet);
  ASSERT_EQ(command.inputs.size(), 2u);
  EXPECT_EQ(command.inputs[0].job.Shape, Shape::Sign);
  // A run without --sheet leaves the pointer null, and the settings of an input are then in its
  // job alone.
  EXPECT_EQ(command.inputs[0].sheet, nullptr);
  // 16 is the smallest size accepted; 15 is refused in the table further down. A preview of 0
  // means that none was asked for.
  EXPECT_EQ(Parse({"--preview=16", "a.jpg"}).preview, 16);
  EXPECT_EQ(Parse({"a.jpg"}).preview, 0);
}

// "sign" among the slopes and "full" among the factors stand for --sign and --full, a
// list of one value included.
TEST(CommandLine, WordsAmongTheValuesStandForTheirOptions) {
  // No --sheet is given, so the words have to work for a plain run too. "full" takes the factor
  // back from 4 to 0 for the second image.
  const CommandLine command = Parse({"--subsample", "4", "--slope", "sign", "a.jpg", "--subsample", "full", "b.jpg"});
  EXPECT_EQ(command.inputs[0].job.Shape, Shape::Sign);
  EXPECT_EQ(command.inputs[0].job.SubFactor, 4);
  EXPECT_EQ(command.inputs[1].job.SubsetMode, SubsetMode::FullImage);
  EXPECT_EQ(command.inputs[1].job.SubFactor, 0);
}

struct SheetCase {
  // Becomes the last part of the test's name, so it has to be unique in its table and made of
  // letters and digits.
  const char* name;
  std::vector<std::string> arguments;
  // The labels of the settings of the last input's sheet, in the sheet's order.
  std::vector<std::string> labels;
};

class SheetLists : public ::testing::TestWithParam<SheetCase> {};

// Each input gets every combination of the lists given before it, the sub-sampling
// slowest and the scaling fastest, each list in the order given; its job is the first.
TEST_P(SheetLists, GiveEveryCombinationInTheSheetsOrder) {
  const SheetCase& c = GetParam();
  const CommandLine command = Parse(c.arguments);
  EXPECT_TRUE(command.sheet);
  ASSERT_FALSE(command.inputs.empty());
  // Only the last input is examined, which lets a row put an earlier image in front to show that
  // later lists replace the earlier ones.
  const NamedInput& input = command.inputs.back();
  ASSERT_NE(input.sheet, nullptr);
  std::vector<std::string> labels;
  // Comparing labels checks the values and their order at once, and a failure prints them in
  // readable form.
  for (const JobParameters& settings : *input.sheet) labels.push_back(SheetLabel(settings));
  EXPECT_EQ(labels, c.labels);
  // The job of a sheet's input is not a separate setting: it must equal the job made from the
  // first combination.
  EXPECT_EQ(input.job, MakeImageJob(input.job.FileName, input.sheet->front()));
}

// The number of labels is the product of the list lengths: three slopes and two Alfas give 6. In
// ListsReplaced, --sign and --full each cut a list of two down to one value, so the two Alfas give
// 2 views and not 2 x 2 x 2 = 8.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SheetLists,
    ::testing::Values(
        SheetCase{"OneValueEach", {"--sheet", "a.jpg"}, {"Slope 5, Alfa 0.01, WP+GW"}},
        SheetCase{"SlopesAndAlfas",
                  {"--sheet", "--slope", "2,5,10", "--alfa", "0.002,0.01", "a.jpg"},
                  {"Slope 2, Alfa 0.002, WP+GW", "Slope 2, Alfa 0.01, WP+GW", "Slope 5, Alfa 0.002, WP+GW",
                   "Slope 5, Alfa 0.01, WP+GW", "Slope 10, Alfa 0.002, WP+GW", "Slope 10, Alfa 0.01, WP+GW"}},
        // The order of the options does not change the order of the sheet.
        SheetCase{"ScalingsGivenFirst",
                  {"--scaling", "linear,wpgw", "--sheet", "--slope", "sign,2.5", "a.jpg"},
                  {"Sign, Alfa 0.01, Linear", "Sign, Alfa 0.01, WP+GW", "Slope 2.5, Alfa 0.01, Linear",
                   "Slope 2.5, Alfa 0.01, WP+GW"}},
        SheetCase{"FactorsWithTheFullImage",
                  {"--sheet", "--keep-gray", "--subsample", "full,4", "--alfa", "0,0.05", "a.jpg"},
                  {"Slope 5, Alfa 0, WP+GW, own gray", "Slope 5, Alfa 0.05, WP+GW, own gray",
                   "Sub-sampled 4, Slope 5, Alfa 0, WP+GW, own gray", "Sub-sampled 4, Slope 5, Alfa 0.05, WP+GW, own gray"}},
        // Each option replaces its setting's list, --sign and --full included.
        SheetCase{"ListsReplaced",
                  {"--sheet", "--slope", "2,5", "--subsample", "2,4", "a.jpg", "--sign", "--full", "--alfa", "0.1,0.2",
                   "b.jpg"},
                  {"Sign, Alfa 0.1, WP+GW", "Sign, Alfa 0.2, WP+GW"}},
        SheetCase{"ListOfNames",
                  {"--sheet", "--slope", "3,4", "--files-from", "list.txt"},
                  {"Slope 3, Alfa 0.01, WP+GW", "Slope 4, Alfa 0.01, WP+GW"}}),
    [](const ::testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, EachInputOfASheetRunHasTheListsBeforeIt) {
  // The slopes stay in force for b.jpg: a.jpg has 2 slopes x 1 Alfa = 2 combinations, b.jpg has 2
  // x 2 = 4.
  const CommandLine command = Parse({"--sheet", "--slope", "2,5", "a.jpg", "--alfa", "0.1,0.2", "b.jpg"});
  ASSERT_EQ(command.inputs.size(), 2u);
  EXPECT_EQ(command.inputs[0].sheet->size(), 2u);
  EXPECT_EQ(command.inputs[1].sheet->size(), 4u);
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;  // the whole message, or its start when it ends in "..."
};

class RefusedSheetOrPreview : public ::testing::TestWithParam<RefusedCase> {};

// Every value of a list is checked when it is read, and named in the message with its
// list; lists, previews and sheets are refused where they cannot be used.
TEST_P(RefusedSheetOrPreview, NamesTheOptionAndTheValue) {
  const RefusedCase& c = GetParam();
  try {
    ParseCommandLine(c.arguments);
    ADD_FAILURE() << "accepted";
  } catch (const UsageError& e) {
    const std::string message = e.what();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix once the three dots are cut off.
    if (c.message.ends_with("..."))
      EXPECT_EQ(message.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << message;
    else
      EXPECT_EQ(message, c.message);
  }
}

// A message repeats the whole list when there are several values and names the option alone when
// there is one, as for "--slope 0". A trailing comma counts as one more, empty value.
// TooManyCombinations makes 5 x 5 x 2 x 3 = 150 combinations, above the limit of 100.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusedSheetOrPreview,
    ::testing::Values(
        RefusedCase{"ZeroSlopeAmongValues", {"--sheet", "--slope", "2,0,5", "a.jpg"},
                    "--slope 2,0,5: the slope must be greater than 0 (it is 0)"},
        RefusedCase{"NegativeAlfa", {"--sheet", "--alfa", "0.01,-1", "a.jpg"},
                    "--alfa 0.01,-1: Alfa must not be negative (it is -1)"},
        RefusedCase{"EmptyValue", {"--sheet", "--alfa", "0.01,,0.02", "a.jpg"},
                    "--alfa 0.01,,0.02: \"\" is not a number (write decimals with '.')"},
        RefusedCase{"TrailingComma", {"--sheet", "--slope", "2,", "a.jpg"},
                    "--slope 2,: \"\" is not a number (write decimals with '.')"},
        RefusedCase{"MisspeltSign", {"--sheet", "--slope", "2,sine", "a.jpg"},
                    "--slope 2,sine: \"sine\" is not a number (write decimals with '.')"},
        RefusedCase{"FractionalFactor", {"--sheet", "--subsample", "4,2.5", "a.jpg"},
                    "--subsample 4,2.5: the factor must be a whole number (it is 2.5)"},
        RefusedCase{"ZeroFactor", {"--sheet", "--subsample", "full,0", "a.jpg"},
                    "--subsample full,0: the sub-sampling factor must be at least 1 (it is 0)"},
        RefusedCase{"UnknownScaling", {"--sheet", "--scaling", "linear,log", "a.jpg"},
                    "--scaling linear,log: \"log\" is none of linear, wpgw"},
        RefusedCase{"OneBadValueAlone", {"--sheet", "--slope", "0", "a.jpg"},
                    "--slope: the slope must be greater than 0 (it is 0)"},
        // The result's format and quality do not change a view: they take one value.
        RefusedCase{"QualityList", {"--sheet", "--quality", "80,90", "a.jpg"},
                    "--quality: \"80,90\" is not a number (write decimals with '.')"},
        RefusedCase{"FormatList", {"--sheet", "--format", "png,jpeg", "a.jpg"}, "--format: \"png,jpeg\" is none of ..."},
        RefusedCase{"ListWithoutSheet", {"--slope", "2,5", "a.jpg"},
                    "--slope 2,5: several values are for a contact sheet (--sheet); decimals are written with '.'"},
        RefusedCase{"ListWithAPreview", {"--preview", "800", "--alfa", "0.01,0.02", "a.jpg"},
                    "--alfa 0.01,0.02: several values are for a contact sheet (--sheet); decimals are written with '.'"},
        RefusedCase{"ListBeforeAList", {"--scaling", "linear,wpgw", "--files-from", "list.txt"},
                    "--scaling linear,wpgw: several values are for a contact sheet ..."},
        RefusedCase{"TooManyCombinations",
                    {"--sheet", "--slope", "1,2,3,4,5", "--alfa", "0,0.1,0.2,0.3,0.4", "--scaling", "linear,wpgw",
                     "--subsample", "full,2,4", "a.jpg"},
                    "--sheet: the lists before \"a.jpg\" make more than 100 combinations, more than a sheet shows"},
        RefusedCase{"PreviewAndSheet", {"--preview", "800", "--sheet", "a.jpg"},
                    "--preview and --sheet: give one of the two (a sheet's views are at most 600 pixels on their "
                    "longer side)"},
        RefusedCase{"PreviewTooSmall", {"--preview", "15", "a.jpg"},
                    "--preview: \"15\" is not a whole number from 16 to 1000000"},
        RefusedCase{"PreviewFraction", {"--preview", "800.5", "a.jpg"},
                    "--preview: \"800.5\" is not a whole number from 16 to 1000000"},
        RefusedCase{"PreviewWithoutValue", {"--preview"}, "--preview needs a value"},
        RefusedCase{"PreviewAfterAnImage", {"a.jpg", "--preview", "800", "b.jpg"},
                    "--preview applies to the whole run: give it before the first image"},
        RefusedCase{"SheetAfterAnImage", {"a.jpg", "--sheet", "b.jpg"},
                    "--sheet applies to the whole run: give it before the first image"},
        RefusedCase{"SheetWithAValue", {"--sheet=yes", "a.jpg"}, "--sheet takes no value"},
        RefusedCase{"ListAfterTheLastImage", {"--sheet", "a.jpg", "--alfa", "0.1,0.2"},
                    "--alfa, given after the last image, applies to no image: give options before the images they are for"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex::cli
