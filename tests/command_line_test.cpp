#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace orvex::cli {
namespace {

CommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments); }

TEST(CommandLine, DefaultsAreTheWindowsInitialSettings) {
  const CommandLine command = Parse({"a.bmp"});
  ASSERT_EQ(command.inputs.size(), 1u);
  const ImageJob& job = command.inputs[0].job;
  EXPECT_EQ(job.FileName, "a.bmp");
  EXPECT_EQ(job.SubsetMode, SubsetMode::FullImage);
  EXPECT_EQ(job.SubFactor, 0);
  EXPECT_EQ(job.Shape, Shape::Slope);
  EXPECT_EQ(job.InverseSlope, 0.2f);
  EXPECT_EQ(job.Scaling, Scaling::WPGW);
  EXPECT_EQ(job.DistanceKind, 0);
  EXPECT_EQ(job.Alfa, 0.01f);
  EXPECT_FALSE(job.KeepOriginalGray);
  EXPECT_EQ(job.ResultFormat, ResultFormat::Same());
  EXPECT_EQ(job.Quality, 95);
}

TEST(CommandLine, OptionsApplyToTheImagesAfterThem) {
  const CommandLine command =
      Parse({"first.bmp", "--sign", "--scaling", "linear", "--alfa=0.5", "--keep-gray", "--format", "jpeg",
             "--quality=80", "second.bmp", "--slope", "2.5", "--subsample", "8", "--no-keep-gray", "--format=same",
             "third.bmp", "--full", "--", "--odd.bmp"});
  ASSERT_EQ(command.inputs.size(), 4u);
  EXPECT_EQ(command.inputs[0].job.Shape, Shape::Slope);
  EXPECT_EQ(command.inputs[0].job.Scaling, Scaling::WPGW);
  EXPECT_EQ(command.inputs[0].job.ResultFormat, ResultFormat::Same());
  EXPECT_EQ(command.inputs[0].job.Quality, 95);

  const ImageJob& second = command.inputs[1].job;
  EXPECT_EQ(second.Shape, Shape::Sign);
  EXPECT_EQ(second.InverseSlope, 0.0f);
  EXPECT_EQ(second.Scaling, Scaling::Linear);
  EXPECT_EQ(second.Alfa, 0.5f);
  EXPECT_TRUE(second.KeepOriginalGray);
  EXPECT_EQ(second.ResultFormat, PictureFormat::Jpeg);
  EXPECT_EQ(second.Quality, 80);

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
  EXPECT_EQ(command.inputs[3].job.SubFactor, 0);
}

TEST(CommandLine, RefusalsNameTheOption) {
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
    try {
      ParseCommandLine(arguments);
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
  EXPECT_TRUE(Parse({"-h"}).help);
  EXPECT_TRUE(Parse({"-V"}).version);
  // Asking for help is never an error, wherever it stands.
  EXPECT_TRUE(Parse({"a.bmp", "--sign", "--help"}).help);

  const CommandLine after_end = Parse({"--", "-q", "-h", "--sign"});
  ASSERT_EQ(after_end.inputs.size(), 3u);
  EXPECT_EQ(after_end.inputs[0].job.FileName, "-q");
  EXPECT_EQ(after_end.inputs[2].job.FileName, "--sign");
  EXPECT_FALSE(after_end.quiet);
  EXPECT_FALSE(after_end.help);
}

TEST(CommandLine, ListsTakeTheImageOptionsBeforeThemAndArchiveOptionsTheWholeRun) {
  const CommandLine command =
      Parse({"--keep-going", "--skip-existing", "--output-dir", "out", "--report=-", "--shard", "2/5", "--sign",
             "--files-from", "scans.txt", "--slope", "3", "extra.jpg", "--files-from=-"});
  EXPECT_TRUE(command.keep_going);
  EXPECT_TRUE(command.skip_existing);
  EXPECT_EQ(command.output_directory, "out");
  EXPECT_EQ(command.report, "-");
  ASSERT_TRUE(command.shard);
  EXPECT_EQ(command.shard->index, 2);
  EXPECT_EQ(command.shard->count, 5);
  ASSERT_EQ(command.inputs.size(), 3u);
  EXPECT_TRUE(command.inputs[0].is_list);
  EXPECT_EQ(command.inputs[0].job.FileName, "scans.txt");
  EXPECT_EQ(command.inputs[0].job.Shape, Shape::Sign);
  EXPECT_FALSE(command.inputs[1].is_list);
  EXPECT_EQ(command.inputs[1].job.InverseSlope, InverseSlopeFromSlope(3));
  EXPECT_TRUE(command.inputs[2].is_list);
  EXPECT_EQ(command.inputs[2].job.FileName, "-");
  EXPECT_EQ(command.inputs[2].job.Shape, Shape::Slope);
}

TEST(CommandLine, HelpListsEveryOptionWithItsDefault) {
  const std::string help = HelpText();
  for (const char* option : {"--full", "--subsample", "--sign", "--slope", "--scaling", "--alfa",
                             "--keep-gray", "--no-keep-gray", "--format", "--quality", "--engine", "--threads", "--quiet",
                             "--files-from", "--keep-going", "--skip-existing", "--output-dir", "--report", "--shard",
                             "--shard-count", "--no-shard",
                             "--help", "--version", "-q", "-h", "-V"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  for (const char* fallback : {"default: --slope 5", "default: wpgw", "default: 0.01", "default: same", "default: 95",
                               "--format same|bmp|png|jpeg|tiff|webp\n"})
    EXPECT_NE(help.find(fallback), std::string::npos) << fallback;
}

}  // namespace
}  // namespace orvex::cli
