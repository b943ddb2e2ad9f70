/*
 * Turns comma-separated option values into lists and the lists into one JobParameters per
 * combination. Each Set function goes through ListOf, which splits the text, reads every item with
 * the function for its kind, and turns a BadValue into a UsageError naming the option.
 * CombinationCount gives the number of jobs without building them; Combinations builds them on top
 * of the settings in others.
 */
#include "cli/setting_lists.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "cli/command_line.h"
#include "cli/number_text.h"
#include "engine/text_tables.h"

namespace orvex::cli {
namespace {

constexpr std::string_view kFullWord = "full";
constexpr std::string_view kSignWord = "sign";

// What is wrong with one value, said after the option's name.
struct BadValue {
  std::string problem;
};

double NumberOf(const std::string& text) {
  const std::optional<double> value = ReadNumber(text);
  if (!value) throw BadValue{NotANumber(text)};
  return *value;
}

// The engine's checks answer with a text; an empty one means the value is fine.
void Require(const std::string& problem) {
  if (!problem.empty()) throw BadValue{problem};
}

// Empty items are kept: "1,,2" gives three, the middle one empty, and an empty text gives one. The
// result therefore has at least one item, and a missing value is left for the item's reader to
// refuse.
std::vector<std::string> Items(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// The values of `text`, each read by `read`. A problem names the option, and the whole
// list when there are several values (the problem names the value).
template <typename Value, typename Read>
SettingList<Value> ListOf(const std::string& option, const std::string& text, Read read) {
  SettingList<Value> list;
  list.given = option + " " + text;
  const std::vector<std::string> items = Items(text);
  for (const std::string& item : items) {
    try {
      list.values.push_back(read(item));
    } catch (const BadValue& bad) {
      // For a single value the message starts with the option alone, as its problem names the
      // value; for several it repeats the list as given.
      throw UsageError((items.size() == 1 ? option : list.given) + ": " + bad.problem);
    }
  }
  return list;
}

SubsetValue SubsetOf(const std::string& text) {
  if (text == kFullWord) return {SubsetMode::FullImage, 0};
  const double factor = NumberOf(text);
  Require(SubFactorProblem(factor));
  // Comes after the range check, so a factor that is out of range is reported as that, even when
  // it is also not whole.
  if (factor != std::trunc(factor)) throw BadValue{"the factor must be a whole number (it is " + text + ")"};
  return {SubsetMode::Subsampled, factor};
}

// The slope of 0 given with Sign is a filler, which Combinations does not copy.
ShapeValue ShapeOf(const std::string& text) {
  if (text == kSignWord) return {Shape::Sign, 0};
  const double slope = NumberOf(text);
  Require(SlopeProblem(slope));
  return {Shape::Slope, slope};
}

double AlfaOf(const std::string& text) {
  const double alfa = NumberOf(text);
  Require(AlfaProblem(alfa));
  return alfa;
}

Scaling ScalingOf(const std::string& text) {
  // A word's place in ScalingWords is cast to the enum value, so the table and Scaling must keep
  // the same order.
  for (std::size_t i = 0; i < ScalingWords.size(); ++i)
    if (text == ScalingWords[i]) return static_cast<Scaling>(i);
  std::string words;
  for (const std::string_view word : ScalingWords) words += (words.empty() ? "" : ", ") + std::string(word);
  throw BadValue{"\"" + text + "\" is none of " + words};
}

template <typename Value>
bool Several(const SettingList<Value>& list) {
  return list.values.size() > 1;
}

}  // namespace

// Each list starts with the one value that others holds, so options that are not given add no
// combinations.
SettingLists::SettingLists() {
  subsets.values = {{others.subset, others.factor}};
  shapes.values = {{others.shape, others.slope}};
  alfas.values = {others.alfa};
  scalings.values = {others.scaling};
}

// The new list replaces the earlier one whole, and only once every item has been read; a bad value
// leaves lists as it was.
void SetSubsets(SettingLists& lists, const std::string& option, const std::string& text) {
  lists.subsets = ListOf<SubsetValue>(option, text, SubsetOf);
}

void SetShapes(SettingLists& lists, const std::string& option, const std::string& text) {
  lists.shapes = ListOf<ShapeValue>(option, text, ShapeOf);
}

void SetAlfas(SettingLists& lists, const std::string& option, const std::string& text) {
  lists.alfas = ListOf<double>(option, text, AlfaOf);
}

void SetScalings(SettingLists& lists, const std::string& option, const std::string& text) {
  lists.scalings = ListOf<Scaling>(option, text, ScalingOf);
}

// Stops at most + 1, which says "too many" and keeps the product from growing on. With most 100
// and sizes 20, 10, 1 and 1, the count goes 20, 101, 101, 101.
std::size_t CombinationCount(const SettingLists& lists, std::size_t most) {
  std::size_t count = 1;
  for (const std::size_t size : {lists.subsets.values.size(), lists.shapes.values.size(), lists.alfas.values.size(),
                                 lists.scalings.values.size()})
    count = count * size > most ? most + 1 : count * size;
  return count;
}

// The last list changes fastest: two alfas and two scalings give the first alfa with both
// scalings, then the second alfa with both.
std::vector<JobParameters> Combinations(const SettingLists& lists) {
  std::vector<JobParameters> combinations;
  for (const SubsetValue& subset : lists.subsets.values)
    for (const ShapeValue& shape : lists.shapes.values)
      for (const double alfa : lists.alfas.values)
        for (const Scaling scaling : lists.scalings.values) {
          JobParameters settings = lists.others;
          settings.subset = subset.mode;
          // For the full image, factor keeps the value from others instead of taking the filler 0;
          // slope is treated the same way for Sign.
          if (subset.mode == SubsetMode::Subsampled) settings.factor = subset.factor;
          settings.shape = shape.shape;
          if (shape.shape == Shape::Slope) settings.slope = shape.slope;
          settings.alfa = alfa;
          settings.scaling = scaling;
          combinations.push_back(settings);
        }
  return combinations;
}

// Gives the first list with more than one value, in the order subsets, shapes, alfas, scalings, as
// option and text were given; empty when each has a single value.
std::string SeveralValues(const SettingLists& lists) {
  if (Several(lists.subsets)) return lists.subsets.given;
  if (Several(lists.shapes)) return lists.shapes.given;
  if (Several(lists.alfas)) return lists.alfas.given;
  if (Several(lists.scalings)) return lists.scalings.given;
  return {};
}

}  // namespace orvex::cli
