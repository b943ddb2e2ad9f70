#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/job_parameters.h"

namespace orvex::cli {

// The settings the image options have given so far, as lists. Under --sheet the options
// of the settings a contact sheet varies take several values parted by commas: --subsample
// (whole numbers, and "full" for the whole image), --slope (numbers, and "sign" for
// --sign), --alfa and --scaling (linear, wpgw). Each of these options replaces the list of
// its setting, as --full and --sign do with one value; the other options (--keep-gray,
// --format, --quality) set one value for every view. Without --sheet every list holds one
// value.
struct SubsetValue {
  SubsetMode mode = SubsetMode::FullImage;
  double factor = 0;  // a whole number, for Subsampled
};

struct ShapeValue {
  Shape shape = Shape::Slope;
  double slope = 0;  // for Slope
};

template <typename Value>
struct SettingList {
  std::vector<Value> values;
  std::string given;  // the option and its text, for a message: "--slope 2,5"
};

struct SettingLists {
  SettingLists();  // the defaults of JobParameters

  // Keep-gray, format and quality, and the factor and slope that --full and --sign keep.
  JobParameters others;
  SettingList<SubsetValue> subsets;
  SettingList<ShapeValue> shapes;
  SettingList<double> alfas;
  SettingList<Scaling> scalings;
};

// The option's list from its text, each value checked by the rules of JobParameters.
// Throws UsageError naming the option and, in a list of several, the value at fault
// ("--slope 2,0,5: the slope must be greater than 0 (it is 0)").
void SetSubsets(SettingLists& lists, const std::string& option, const std::string& text);
void SetShapes(SettingLists& lists, const std::string& option, const std::string& text);
void SetAlfas(SettingLists& lists, const std::string& option, const std::string& text);
void SetScalings(SettingLists& lists, const std::string& option, const std::string& text);

// How many combinations the lists make, no more than `most` + 1 (a product of long lists
// would not fit in a number).
std::size_t CombinationCount(const SettingLists& lists, std::size_t most);

// Every combination, in a stable order: the sub-sampling varies slowest, then the shape,
// then Alfa, the scaling fastest; each list in the order its values were given.
std::vector<JobParameters> Combinations(const SettingLists& lists);

// The option and text of a list of several values ("--slope 2,5"), or empty when every
// list holds one.
std::string SeveralValues(const SettingLists& lists);

}  // namespace orvex::cli
