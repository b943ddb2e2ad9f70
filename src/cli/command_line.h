#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"
#include "engine/job_parameters.h"
#include "engine/pixel_limit.h"

namespace orvex::cli {

// A command line that cannot be run as given; the program exits with code 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A picture, a folder of pictures or a list of pictures named on the command line, with
// the image options given before it (job.FileName is the name as given).
struct NamedInput {
  ImageJob job;  // under --sheet, with the first of the sheet's settings
  bool is_list = false;  // --files-from: a file of names, one per line ("-": standard input)
  // Under --sheet, every combination of the image options' values, in the sheet's order.
  std::shared_ptr<const std::vector<JobParameters>> sheet{};
};

// --preview N: the least and the most N.
inline constexpr int kLeastPreviewSide = 16;
inline constexpr int kMostPreviewSide = 1'000'000;
// The most views of settings a contact sheet shows.
inline constexpr std::size_t kMostSheetViews = 100;

// The share of the jobs one process of many takes: those whose position in the whole
// list is `index` modulo `count`.
struct Shard {
  int index = 0;
  int count = 1;
};

struct CommandLine {
  std::vector<NamedInput> inputs;  // in the order they were named
  AppearanceEngine engine = AppearanceEngine::Auto;
  int threads = 0;
  bool quiet = false;
  bool help = false;
  bool version = false;
  bool keep_going = false;
  bool skip_existing = false;
  std::string output_directory;  // empty: results beside their sources
  std::optional<std::string> report;  // JSON lines, "-" for standard output
  std::optional<Shard> shard;  // --shard K/N
  std::optional<int> shard_count;  // --shard-count N, for an indexed job's index
  bool no_shard = false;
  // --preview N: every job saves the fast view of its settings with its longer side at
  // most N pixels instead of its result; 0: results.
  int preview = 0;
  // --sheet: every job saves a contact sheet of the combinations of its options' values.
  bool sheet = false;
  // --max-pixels N|none: a source of more pixels is refused before it is decoded.
  std::optional<std::int64_t> max_pixels = kDefaultMostPixels;
  // What the run will do that the user most likely did not mean, one line each.
  std::vector<std::string> warnings;
};

// An Alfa so large that no pixel weighs anything for its neighbours, so that every result
// is one flat gray.
bool FlattensThePicture(double alfa);

// Image options apply to the images (and lists) named after them, as the window's controls
// apply to the images added after them; options of the whole run (--engine, --threads,
// --quiet, --keep-going, --report, --shard, --preview, --sheet, ...) come before the first
// image. Numbers use '.' whatever the locale. Under --sheet the settings a sheet varies
// take comma lists (cli/setting_lists.h). Throws UsageError naming the argument at fault:
// an unknown option, a value out of range, a whole-run option after an image, image
// options after the last image, a list of several values without --sheet, or --preview
// with --sheet.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "K/N" with 0 <= K < N, or a UsageError naming `option`.
Shard ParseShard(const std::string& option, const std::string& text);

std::string HelpText();

}  // namespace orvex::cli
