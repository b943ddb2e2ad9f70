/*
 * Turns the argument list into a CommandLine in one pass from left to right. Image options collect
 * in one set of setting lists, and each picture or list of pictures is built from the settings as
 * they stand when it is named, so the order of the arguments decides what applies to what. Options
 * for the whole run go straight into the result. Checks that need the entire line, such as
 * conflicting options or options left without an image, follow the loop, and warnings about Alfa
 * come last. Whatever cannot be accepted is thrown as a UsageError.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "appearance/distance_table.h"
#include "appearance/engine_table.h"
#include "cli/list_reader.h"
#include "cli/number_text.h"
#include "cli/setting_lists.h"
#include "engine/job_parameters.h"
#include "engine/job_product.h"
#include "engine/result_format.h"
#include "engine/text_tables.h"

namespace orvex::cli {
namespace {

// Only checks that the text is a number. Its range is the caller's business: both callers pass the
// value on to a problem function through Require.
double ParseNumber(const std::string& option, const std::string& text) {
  const std::optional<double> value = ReadNumber(text);
  if (!value) throw UsageError(option + ": " + NotANumber(text));
  return *value;
}

// A problem function answers with a description of what is wrong, or with an empty string for an
// acceptable value, so the call either passes silently or throws with that description after the
// option's name.
void Require(const std::string& option, const std::string& problem) {
  if (!problem.empty()) throw UsageError(option + ": " + problem);
}

// Knows the long names only, so a short option has to go through LongForm first. A new option for
// the whole run must be added here as well as to the parser, or it would be accepted after an
// image. --help and --version are not listed and may therefore stand anywhere.
bool IsGlobalOption(const std::string& option) {
  for (const char* whole_run : {"--engine", "--threads", "--quiet", "--keep-going", "--skip-existing", "--output-dir",
                                "--report", "--shard", "--shard-count", "--no-shard", "--preview", "--sheet",
                                "--max-pixels"})
    if (option == whole_run) return true;
  return false;
}

// A whole number from `least` to `most`, or a UsageError naming `option`.
int ParseWholeNumber(const std::string& option, const std::string& text, int least, int most) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "12x" is refused, as are a leading blank or plus
  // sign, which from_chars does not take. A number too large for an int comes back as an error and
  // does not wrap around.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < least || value > most)
    throw UsageError(option + ": \"" + text + "\" is not a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most));
  return value;
}

// --max-pixels: a whole number of pixels from 1, or "none" for no limit.
std::optional<std::int64_t> ParsePixelLimit(const std::string& option, const std::string& text) {
  // An empty optional stands for no limit. It cannot be written as 0, which is refused below like
  // every number under 1.
  if (text == "none") return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 1)
    throw UsageError(option + ": \"" + text + "\" is neither a whole number of pixels from 1 nor none");
  return value;
}

// The long name of a short option, or the argument itself.
std::string LongForm(const std::string& argument) {
  // Short options are compared whole: joined ones such as -qV come back unchanged and end up as
  // unknown options.
  if (argument == "-h") return "--help";
  if (argument == "-V") return "--version";
  if (argument == "-q") return "--quiet";
  return argument;
}

// Words joined by `separator`: the bash completion offers the choices it reads in the
// help's "a|b|c" lines.
template <typename Words>
std::string Joined(const Words& words, std::string_view separator) {
  std::string joined;
  for (const std::string_view word : words) {
    if (!joined.empty()) joined += separator;
    joined += word;
  }
  return joined;
}

// The help and the message for a wrong --format both take their words from here, so they agree
// with each other and follow ResultFormatChoices.
std::vector<std::string_view> FormatWords() {
  std::vector<std::string_view> words;
  for (const ResultFormat format : ResultFormatChoices()) words.push_back(ResultFormatWord(format));
  return words;
}

// `text` broken into lines of at most `width` columns, each after `indent` spaces.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string out;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the space before the word. With indent 26 and width 80 a line has room for 54
    // characters of text. A word longer than that gets a line to itself and overruns the width;
    // the test for an empty line keeps it from being preceded by a blank one.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += std::string(indent, ' ') + line + "\n";
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // Steps over the space. After the last word start is one past the text's size, which ends the
    // loop.
    start = end + 1;
  }
  if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
  return out;
}

// The engines, each with its summary, then what `auto` takes.
std::string EngineHelp() {
  std::string text = "how the comparison is computed:";
  // Every engine's entry ends with a comma, so that the closing "or auto" can follow directly. The
  // entries come from the engine table, but the description of auto below is fixed text and has to
  // be kept in step with how the engine is chosen.
  for (const EngineRow& row : EngineRows()) {
    text.append(" ").append(row.name).append(" (").append(row.summary).append("),");
  }
  text += " or auto (exact for small images, grid for larger ones where it applies, spectral otherwise)";
  return text;
}

// %g keeps up to six significant digits and drops trailing zeros: 5.0 is shown as 5 and 0.01 as
// 0.01.
std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A picture or a list named under the settings `lists` give: one job, or under --sheet
// the job of the first combination and the sheet of them all.
NamedInput Named(const std::string& name, bool is_list, const SettingLists& lists, bool sheet) {
  if (!sheet) {
    // Without a sheet an input is a single job, so more than one value for an option has no
    // meaning here. The message mentions the decimal sign because 2,5 typed for two and a half
    // reads as the two values 2 and 5.
    if (const std::string several = SeveralValues(lists); !several.empty())
      throw UsageError(several + ": several values are for a contact sheet (--sheet); decimals are written with '.'");
    return {MakeImageJob(name, Combinations(lists).front()), is_list};
  }
  // The combinations are counted before they are built, so lists whose product is too large are
  // refused without making all their parameter sets first.
  if (const std::size_t count = CombinationCount(lists, kMostSheetViews); count > kMostSheetViews)
    throw UsageError("--sheet: the lists before \"" + name + "\" make more than " + std::to_string(kMostSheetViews) +
                     " combinations, more than a sheet shows");
  auto combinations = std::make_shared<const std::vector<JobParameters>>(Combinations(lists));
  // The first combination has to be read before the pointer is moved into the input on the next
  // line, which leaves combinations null.
  NamedInput input{MakeImageJob(name, combinations->front()), is_list};
  input.sheet = std::move(combinations);
  return input;
}

// One line for each Alfa of the inputs that flattens their results, in the order given.
std::vector<std::string> FlatAlfaWarnings(const std::vector<NamedInput>& inputs) {
  std::vector<float> warned;
  std::vector<std::string> lines;
  const auto look_at = [&](float alfa) {
    // An Alfa is reported once, however many inputs use it. Values are compared exactly, as
    // floats, so two that round to the same float count as one.
    if (!FlattensThePicture(alfa) || std::find(warned.begin(), warned.end(), alfa) != warned.end()) return;
    warned.push_back(alfa);
    lines.push_back("--alfa " + Shown(alfa) +
                    ": no pixel is near enough to weigh anything (from Alfa about 100), so the result is flat gray; "
                    "photos take Alfa from 0 to about 1 (default " + Shown(JobParameters{}.alfa) + ")");
  };
  for (const NamedInput& input : inputs) {
    look_at(input.job.Alfa);
    // A sheet's own job is its first combination, so that Alfa turns up again in this loop and is
    // passed over as already seen. The remaining combinations are looked at here because the job
    // does not show them.
    if (input.sheet)
      for (const JobParameters& parameters : *input.sheet) look_at(static_cast<float>(parameters.alfa));
  }
  return lines;
}

}  // namespace

// At distance 1 both terms of the weight are exp(-Alfa), so this asks whether exp(-Alfa) lies
// below 2^-145. Alfa 100 gives about 2^-144.3 and passes, Alfa 101 about 2^-145.7 and is reported.
// The bound is under the smallest normal float, 2^-126, but above the smallest subnormal one,
// 2^-149, so a float can still hold it.
bool FlattensThePicture(double alfa) {
  // The next pixel weighs the most. Below 2^-145 (Alfa about 100.5) the FFT engines lose
  // the weight in their rounding and the exact engine soon after (Alfa 104, where it
  // rounds to 0 in a float): measured, every result is one gray.
  return DistanceWeight(1, 0, static_cast<float>(alfa)) < std::ldexp(1.0f, -145);
}

// Each branch of the loop has one of two ways out. An option for the whole run, or an input, ends
// with continue; an image option falls through to the end of the loop and is noted in pending. The
// check for options that reach no image rests on this split, so a new option must leave by the
// right way.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  // The settings in force at this point of the line. They are not reset after an image, so --alfa
  // 0.1 a.jpg b.jpg gives both pictures Alfa 0.1, and a later --alfa changes only what is named
  // after it.
  SettingLists current;
  bool options_ended = false;
  // Image options given since the last image, which apply to no image if none follows.
  std::vector<std::string> pending;

  bool standard_input_listed = false;

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // The test for an empty argument must come before the look at its first character. An empty
    // argument is taken as an image name, while a single "-" counts as an option and is refused as
    // unknown.
    if (options_ended || argument.empty() || argument[0] != '-') {
      result.inputs.push_back(Named(argument, false, current, result.sheet));
      // The options noted so far have now reached an image.
      pending.clear();
      continue;
    }
    // Only the first "--" is a marker; after it everything is an image name, a second "--"
    // included.
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    argument = LongForm(argument);
    std::optional<std::string> attached;
    // Splits --name=value at the first '=', so the value may contain further ones:
    // --report=a=b.txt gives "--report" and "a=b.txt". The value is copied before the argument is
    // cut down to its name. An option ending in '=' has an empty value attached, which is not the
    // same as a missing one. Arguments with a single dash are not split.
    if (const auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      attached = argument.substr(equals + 1);
      argument.resize(equals);
    }
    // Without an attached value this consumes the next argument by advancing i, so a branch may
    // call it only once. The next argument is taken even when it starts with a dash, which is what
    // lets "--files-from -" and "--report -" work.
    const auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
      return arguments[++i];
    };
    // Refuses text attached to a plain switch, as in --quiet=1, instead of dropping it unnoticed.
    const auto no_value = [&] {
      if (attached) throw UsageError(argument + " takes no value");
    };
    // Inputs are built as they are named, and Named looks at result.sheet to do it: a --sheet
    // accepted later would leave the earlier pictures as single jobs. The rule is the same for
    // every option of the whole run, so that none appears to apply from the middle of the line.
    if (IsGlobalOption(argument) && !result.inputs.empty())
      throw UsageError(argument + " applies to the whole run: give it before the first image");

    if (argument == "--full") {
      no_value();
      // Replaces the whole list, so factors given earlier no longer apply to the images that
      // follow. The option's name is stored along with the value.
      current.subsets = {{{SubsetMode::FullImage, 0}}, argument};
    } else if (argument == "--subsample") {
      SetSubsets(current, argument, value());
    } else if (argument == "--sign") {
      no_value();
      // Replaces all the shapes chosen before, just as --full does with the factors.
      current.shapes = {{{Shape::Sign, 0}}, argument};
    } else if (argument == "--slope") {
      SetShapes(current, argument, value());
    } else if (argument == "--scaling") {
      SetScalings(current, argument, value());
    } else if (argument == "--alfa") {
      SetAlfas(current, argument, value());
    } else if (argument == "--keep-gray") {
      no_value();
      // Settings that take a single value and never a list are kept in others. Having both
      // switches lets a later image go back to the default after an earlier one changed it.
      current.others.keep_gray = true;
    } else if (argument == "--no-keep-gray") {
      no_value();
      current.others.keep_gray = false;
    } else if (argument == "--format") {
      const std::string word = value();
      // The extension everyone types is taken for the format's name.
      const std::optional<ResultFormat> format = ParseResultFormatWord(word == "jpg" ? "jpeg" : word);
      if (!format) throw UsageError("--format: \"" + word + "\" is none of " + Joined(FormatWords(), ", "));
      current.others.format = *format;
    } else if (argument == "--quality") {
      // Text that is no number fails in ParseNumber and an unsuitable number in QualityProblem,
      // each with its own message, before the setting is touched.
      const double quality = ParseNumber(argument, value());
      Require(argument, QualityProblem(quality));
      current.others.quality = quality;
    } else if (argument == "--files-from") {
      const std::string list = value();
      if (list.empty()) throw UsageError("--files-from needs the name of a list, or - for standard input");
      if (list == "-") {
        if (standard_input_listed) throw UsageError("--files-from -: standard input can be read only once");
        standard_input_listed = true;
      }
      // A list counts as an input like a picture: it takes the settings in force at its place on
      // the line, and the pending options have found their use. Only its name is recorded here; no
      // line of it is read during parsing.
      result.inputs.push_back(Named(list, true, current, result.sheet));
      pending.clear();
      continue;
    } else if (argument == "--keep-going") {
      no_value();
      result.keep_going = true;
      continue;
    } else if (argument == "--skip-existing") {
      no_value();
      result.skip_existing = true;
      continue;
    } else if (argument == "--output-dir") {
      result.output_directory = value();
      // An empty name arrives through --output-dir= or an empty quoted argument, so it is not
      // caught by the check for a missing value.
      if (result.output_directory.empty()) throw UsageError("--output-dir needs the name of a folder");
      continue;
    } else if (argument == "--report") {
      result.report = value();
      if (result.report->empty()) throw UsageError("--report needs the name of a file, or - for standard output");
      continue;
    } else if (argument == "--shard") {
      result.shard = ParseShard(argument, value());
      continue;
    } else if (argument == "--shard-count") {
      // Only the count is given here, without an index to compare it with, so the two cannot be
      // checked against each other as --shard K/N allows.
      result.shard_count = ParseWholeNumber(argument, value(), 1, 1'000'000'000);
      continue;
    } else if (argument == "--no-shard") {
      no_value();
      result.no_shard = true;
      continue;
    } else if (argument == "--preview") {
      // The check after the loop takes any preview above 0 as a request for one.
      result.preview = ParseWholeNumber(argument, value(), kLeastPreviewSide, kMostPreviewSide);
      continue;
    } else if (argument == "--sheet") {
      no_value();
      result.sheet = true;
      continue;
    } else if (argument == "--max-pixels") {
      // With "none" this stores an empty optional, which also undoes a limit given earlier on the
      // line.
      result.max_pixels = ParsePixelLimit(argument, value());
      continue;
    } else if (argument == "--engine") {
      const std::string name = value();
      const auto engine = ParseAppearanceEngine(name);
      if (!engine)
        throw UsageError("--engine: unknown engine \"" + name + "\" (the engines: " + AppearanceEngineNames(", ") + ")");
      result.engine = *engine;
      continue;
    } else if (argument == "--threads") {
      const double threads = ParseNumber(argument, value());
      Require(argument, ThreadCountProblem(threads));
      // The conversion has to stay behind the check: turning a double that is outside the range of
      // int into an int is undefined behaviour.
      result.threads = static_cast<int>(threads);
      continue;
    } else if (argument == "--quiet") {
      no_value();
      result.quiet = true;
      continue;
    } else if (argument == "--help") {
      // Parsing goes on after --help and --version, so a mistake further along the line is still
      // reported as an error.
      result.help = true;
      continue;
    } else if (argument == "--version") {
      result.version = true;
      continue;
    } else {
      // Shows the argument as it was typed, since argument itself may have lost its "=value" by
      // now.
      throw UsageError("unknown option " + arguments[i] +
                       " (to name an image that starts with '-', put -- before it)");
    }
    pending.push_back(argument);
  }
  // A request for help or the version needs no image, so "--alfa 1 --help" is not refused for its
  // unused option.
  if (!pending.empty() && !result.help && !result.version) {
    std::string names;
    // Lists the options in the order given, parted by commas: a trailing "--alfa 1 --sign" is
    // reported as "--alfa, --sign" with the plural "apply".
    for (const std::string& option : pending) names += (names.empty() ? "" : ", ") + option;
    throw UsageError(names + (pending.size() == 1 ? ", given after the last image, applies" : ", given after the last image, apply") +
                     " to no image: give options before the images they are for");
  }
  // This and the next two checks compare options with each other. They wait until the whole line
  // is read, so the order in which the two were given makes no difference.
  if (result.no_shard && (result.shard || result.shard_count))
    throw UsageError("--no-shard: give it without --shard and --shard-count");
  if (result.shard && result.shard_count)
    throw UsageError("--shard-count: --shard K/N gives the count already");
  if (result.preview > 0 && result.sheet)
    throw UsageError("--preview and --sheet: give one of the two (a sheet's views are at most " +
                     std::to_string(kSheetCellSide) + " pixels on their longer side)");
  // Needs the finished list of inputs. Warnings are handed back with the result and do not make
  // the command line fail.
  result.warnings = FlatAlfaWarnings(result.inputs);
  return result;
}

// Cuts K/N at the first slash. N is read first because it bounds K: with a count of 4, the indexes
// 0 to 3 are accepted and 4/4 is refused. A missing part, as in "/4", or a second slash, as in
// "1/2/3", fails in ParseWholeNumber, which accepts nothing but a whole number.
Shard ParseShard(const std::string& option, const std::string& text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) throw UsageError(option + ": \"" + text + "\" is not K/N (for example 0/4)");
  Shard shard;
  shard.count = ParseWholeNumber(option, text.substr(slash + 1), 1, 1'000'000'000);
  shard.index = ParseWholeNumber(option, text.substr(0, slash), 0, shard.count - 1);
  return shard;
}

// The introduction and the engines' description go through Wrapped; the other lines are broken by
// hand, so a longer value inserted in one of them can push it past 80 columns. The engines' text
// is wrapped with an indent of 26 and then loses its first 26 characters, because "  --engine
// NAME" and its padding already fill them. The --scaling and --format lines must keep their
// choices joined by "|", which the bash completion reads.
std::string HelpText() {
  // The defaults shown are read from a freshly made JobParameters, so they follow a change there
  // without an edit to the text.
  const JobParameters defaults;
  return "Usage: orvex-cli [OPTION]... IMAGE|FOLDER|--files-from LIST...\n" +
         Wrapped("Enhances photographs in " + PictureFormatNames() +
                     " (AVIF too), told apart by their content, and saves each result beside its source, "
                     "under a name that encodes every parameter (lake.jpg -> lake_FI_SLOPE_5_WPGW_SS_0.01.jpg). "
                     "Photos are turned upright and converted to sRGB; their EXIF, XMP and IPTC data, "
                     "resolution and alpha are kept in every result format that holds them. Numbers use '.' "
                     "whatever the locale; result names use the decimal separator of the locale.",
                 0, 80) +
         "\n"
         "Options for the images named after them (each applies until it is changed):\n"
         "  --full                  compare every pixel with every pixel (default)\n"
         "  --subsample F           compare on a copy block-averaged by the whole number\n"
         "                          F >= 1 and rebuild the full-size result (less memory,\n"
         "                          close to the full result)\n"
         "  --sign                  respond to the sign of each difference only\n"
         "  --slope S               respond linearly with slope S > 0 up to saturation\n"
         "                          (default: --slope " + Shown(defaults.slope) + ")\n"
         "  --scaling " + Joined(ScalingWords, "|") + "   tone scaling: linear stretch, or white point and gray\n"
         "                          world (default: " +
         std::string(ScalingWords[static_cast<std::size_t>(defaults.scaling)]) + ")\n"
         "  --alfa A                how fast a pixel's weight falls with its distance d,\n"
         "                          (exp(-A d) + exp(-A d^2)) / 2, A >= 0: 0 weighs every\n"
         "                          pixel alike, 0.001 to 0.1 suits photos, above 10 only\n"
         "                          the next pixels count, and from about 100 none does and\n"
         "                          the result is flat gray (default: " + Shown(defaults.alfa) + ")\n"
         "  --keep-gray             WP+GW keeps the image's own mean gray\n"
         "  --no-keep-gray          WP+GW maps zero to 127.5 (default)\n"
         "  --format " + Joined(FormatWords(), "|") + "\n"
         "                          the results' format: same as the source's (PNG for a\n"
         "                          source in a format Orvex does not write) or the one\n"
         "                          named (default: " + std::string(ResultFormatWord(defaults.format)) + ")\n"
         "  --quality Q             quality of JPEG and WebP results, a whole number from\n"
         "                          1 to 100 (default: " + Shown(defaults.quality) + ")\n"
         "Under --sheet, --subsample, --slope, --alfa and --scaling take lists of values\n"
         "parted by commas (--slope 2,5,sign --alfa 0.002,0.01 --scaling linear,wpgw);\n"
         "sign among the slopes stands for --sign, full among the factors for --full.\n"
         "\n"
         "Images named:\n"
         "  IMAGE                   a picture\n"
         "  FOLDER                  the pictures directly inside it, in the byte order of\n"
         "                          their names (hidden files, and this program's\n"
         "                          results, previews and sheets of pictures in the\n"
         "                          folder, left out)\n"
         "  --files-from LIST       the pictures named in the file LIST (- for standard\n"
         "                          input), one per line, read as they are processed: each\n"
         "                          line is a name as it stands (spaces, quotes and leading\n"
         "                          dashes included; a CR before the line end is dropped);\n"
         "                          blank lines and lines starting with # are passed over;\n"
         "                          a line longer than " + std::to_string(kLongestListLine) + " bytes ends the list\n"
         "\n"
         "Options for the whole run (before the first image):\n"
         "  --engine NAME           " + Wrapped(EngineHelp(), 26, 80).substr(26) +
         "                          (default: " + std::string(AppearanceEngineName(AppearanceEngine::Auto)) + ")\n"
         "  --threads N             worker threads, 0 for every core (default: 0)\n"
         "  --keep-going            report a failed image and go on with the next; the\n"
         "                          exit status is 1 if any image failed\n"
         "  --skip-existing         skip an image whose result file exists (results are\n"
         "                          only ever put in place whole): a run started again\n"
         "                          finishes the work without redoing it\n"
         "  --output-dir DIR        save results in DIR, created if missing, under the\n"
         "                          names they would have beside their sources\n"
         "  --report FILE           one JSON object per line and image, written as each\n"
         "                          ends: source, result, parameters, engine, seconds,\n"
         "                          peak memory, status (saved, skipped, failed,\n"
         "                          cancelled) and error (- for standard output;\n"
         "                          the log then goes to standard error)\n"
         "  --shard K/N             take only the images whose position in the whole list,\n"
         "                          counted from 0, is K modulo N (0 <= K < N)\n"
         "  --shard-count N         the N of a Kubernetes indexed job's JOB_COMPLETION_INDEX\n"
         "                          (or the variable ORVEX_SHARD_COUNT)\n"
         "  --preview N             save, instead of each result, the fast view of its\n"
         "                          settings with its longer side at most the whole\n"
         "                          number N >= " + std::to_string(kLeastPreviewSide) + " pixels, as a PNG named like the\n"
         "                          result with _PREVIEW_N before the extension\n"
         "                          (lake_FI_SLOPE_5_WPGW_SS_0.01_PREVIEW_1600.png)\n"
         "  --sheet                 save, instead of each result, a contact sheet as a PNG\n"
         "                          (photo.jpg -> photo_SHEET.png): the source, then the\n"
         "                          fast view of every combination of the values of the\n"
         "                          image options, each at most " + std::to_string(kSheetCellSide) + " pixels on its\n"
         "                          longer side and labelled with its settings; the\n"
         "                          factors vary slowest, then the slopes, Alfa, and the\n"
         "                          scalings fastest, in the order given (at most " + std::to_string(kMostSheetViews) + ")\n"
         "  --max-pixels N          refuse, from its header and before decoding it, an\n"
         "                          image of more than N pixels; none for no limit\n"
         "                          (default: " + std::to_string(kDefaultMostPixels) + ", " + PixelCountText(kDefaultMostPixels) + ": a\n"
         "                          small file can claim a size that takes the machine)\n"
         "  --no-shard              take every image, even in a Slurm array task or an\n"
         "                          indexed job (which otherwise take their share by\n"
         "                          themselves: SLURM_ARRAY_TASK_ID, JOB_COMPLETION_INDEX)\n"
         "  -q, --quiet             print nothing but errors\n"
         "  -h, --help              show this help and exit\n"
         "  -V, --version           show the version, the engines and the SIMD target, and exit\n"
         "\n"
         "Result names: the source's name, then the parameters and the format's extension:\n"
         "  FI                      --full: every pixel compared with every pixel\n"
         "  LLL_F                   --subsample F: compared on a copy block-averaged by F,\n"
         "                          rebuilt through local linear tone curves\n"
         "  SIGN                    --sign\n"
         "  SLOPE_S                 --slope S\n"
         "  LIN                     --scaling linear\n"
         "  WPGW                    --scaling wpgw (white point and gray world)\n"
         "  SS_A                    the distance weighting with --alfa A\n"
         "  KOG                     --keep-gray (keep the image's own mean gray)\n"
         "Numbers keep two significant digits (1.5E-5 for 0.000015).\n"
         "\n"
         "An argument after -- is an image even when it starts with '-'. An image named as\n"
         "this program names its results, previews and sheets is skipped when its source is\n"
         "among the images too (a second run over *.jpg); named without its source, it is\n"
         "processed.\n"
         "On a terminal a single line shows the progress; in a pipe, the log is printed\n"
         "line by line.\n"
         "SIGINT (Ctrl-C) or SIGTERM stops the run inside the image in progress, which is\n"
         "not saved.\n"
         "Exit status: 0 when every image was saved or skipped, 1 when an image failed (the\n"
         "run ends there, earlier results stay, unless --keep-going), 2 for a command line\n"
         "that cannot be run, 130 or 143 when stopped by SIGINT or SIGTERM.\n";
}

}  // namespace orvex::cli
