/*
 * Turns the caller's Python objects into plain C++ settings in two steps per argument: a type
 * check that ends in WrongType, then a rule whose verdict goes to Require. Both report by throwing
 * Python exceptions, so the first bad argument ends the reading and later ones are not looked at.
 * The readers call into Python throughout and need the GIL.
 */
#include "python/job_settings.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "appearance/engine_table.h"
#include "engine/result_format.h"
#include "engine/text_tables.h"

namespace py = pybind11;

namespace orvex::python {
namespace {

// As --sign and --slope choose it.
constexpr std::string_view kShapeWords[] = {"sign", "slope"};

std::string TypeName(const py::handle& value) { return py::str(py::type::handle_of(value).attr("__name__")); }

[[noreturn]] void WrongType(const char* argument, const char* taken, const py::handle& value) {
  throw py::type_error(std::string(argument) + " must be " + taken + ", not " + TypeName(value));
}

// The rules answer with a text, empty when the value is accepted; only a non-empty one throws.
void Require(const char* argument, const std::string& problem) {
  if (!problem.empty()) throw py::value_error(std::string(argument) + ": " + problem);
}

// numpy's bool_ does not derive from Python's bool, so PyBool_Check alone would miss it.
bool IsBool(const py::handle& value) {
  return PyBool_Check(value.ptr()) || py::isinstance(value, py::module_::import("numpy").attr("bool_"));
}

// A real number (int, float, a numpy scalar); bool is refused, as a slip rather than 1.
double Number(const char* argument, const py::handle& value) {
  // Bool is tested first because Python's bool is a subclass of int and would pass as Real.
  if (IsBool(value) || !py::isinstance(value, py::module_::import("numbers").attr("Real")))
    WrongType(argument, "a number", value);
  // Converts as Python's float() does: Fraction(1, 2) becomes 0.5, and an int beyond a double's
  // range raises OverflowError.
  return py::cast<double>(py::float_(py::reinterpret_borrow<py::object>(value)));
}

// A whole number (int, a numpy integer) as a double, for the rules that take one: beyond
// a long long it is too large for any of them anyway.
double WholeNumber(const char* argument, const py::handle& value) {
  if (IsBool(value) || !py::isinstance(value, py::module_::import("numbers").attr("Integral")))
    WrongType(argument, "a whole number (int)", value);
  const py::int_ whole(py::reinterpret_borrow<py::object>(value));
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  // The sign of the overflow is kept, so 10**30 becomes HUGE_VAL and -10**30 becomes -HUGE_VAL,
  // and the argument's rule still gets a value to judge.
  if (overflow != 0) return overflow > 0 ? HUGE_VAL : -HUGE_VAL;
  return static_cast<double>(v);
}

// A whole number of pixels from 1, or None for no limit. A number beyond 64 bits is a
// limit no picture reaches, and taken as the largest.
std::optional<std::int64_t> PixelLimitOf(const py::handle& value) {
  constexpr const char* kArgument = "max_pixels";
  if (value.is_none()) return std::nullopt;
  if (IsBool(value) || !py::isinstance(value, py::module_::import("numbers").attr("Integral")))
    WrongType(kArgument, "a whole number of pixels (int) or None", value);
  const py::int_ whole(py::reinterpret_borrow<py::object>(value));
  int overflow = 0;
  const long long most = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  if (overflow > 0) return std::numeric_limits<std::int64_t>::max();
  // The message is never empty, so Require throws here and the return below sees only values from
  // 1. The number is printed by Python's str, which shows it in full even beyond 64 bits.
  if (overflow < 0 || most < 1)
    Require(kArgument, "the limit must be a whole number of pixels from 1, or None for no limit (it is " +
                           std::string(py::str(py::handle(whole))) + ")");
  return most;
}

std::string Word(const char* argument, const py::handle& value) {
  if (!py::isinstance<py::str>(value)) WrongType(argument, "a str", value);
  return py::cast<std::string>(value);
}

// Puts the separator before each word but the first: {"sign", "slope"} gives "sign, slope".
template <typename Words>
std::string Joined(const Words& words) {
  std::string joined;
  for (const std::string_view word : words) joined += (joined.empty() ? "" : ", ") + std::string(word);
  return joined;
}

}  // namespace

// Fills a local JobSettings in a fixed order and returns it only once every argument has passed,
// so a caller never receives a half-read one.
JobSettings ReadJobSettings(const SettingArguments& arguments) {
  JobSettings settings;
  JobParameters& p = settings.parameters;

  // None leaves subset and factor at the defaults of JobParameters.
  if (!arguments.subsample.is_none()) {
    const double factor = WholeNumber("subsample", arguments.subsample);
    Require("subsample", SubFactorProblem(factor));
    p.subset = SubsetMode::Subsampled;
    p.factor = factor;
  }

  const std::string shape = Word("shape", arguments.shape);
  if (shape == kShapeWords[0]) p.shape = Shape::Sign;
  else if (shape == kShapeWords[1]) p.shape = Shape::Slope;
  else Require("shape", "\"" + shape + "\" is none of " + Joined(kShapeWords));

  // Checked whatever the shape: a slope given is meant, and a NaN is a slip to report.
  p.slope = Number("slope", arguments.slope);
  Require("slope", SlopeProblem(p.slope));

  const std::string scaling = Word("scaling", arguments.scaling);
  bool known_scaling = false;
  for (std::size_t i = 0; i < ScalingWords.size(); ++i)
    if (scaling == ScalingWords[i]) {
      // The index is cast straight to the enum, so ScalingWords must stay in the order of
      // Scaling's values: a match at index 1 becomes the enumerator with value 1.
      p.scaling = static_cast<Scaling>(i);
      known_scaling = true;
    }
  if (!known_scaling) Require("scaling", "\"" + scaling + "\" is none of " + Joined(ScalingWords));

  p.alfa = Number("alfa", arguments.alfa);
  Require("alfa", AlfaProblem(p.alfa));

  if (!IsBool(arguments.keep_gray)) WrongType("keep_gray", "True or False", arguments.keep_gray);
  // py::bool_ first reduces a numpy bool_ to a Python bool by its truth value.
  p.keep_gray = py::cast<bool>(py::bool_(arguments.keep_gray));

  const std::string engine = Word("engine", arguments.engine);
  const std::optional<AppearanceEngine> chosen = ParseAppearanceEngine(engine);
  if (!chosen)
    Require("engine", "unknown engine \"" + engine + "\" (the engines: " + AppearanceEngineNames(", ") + ")");
  // An unknown name has already thrown above, since its message is not empty, so chosen holds a
  // value here.
  settings.engine = *chosen;

  const double threads = WholeNumber("threads", arguments.threads);
  Require("threads", ThreadCountProblem(threads));
  // The rule has to run before this cast: WholeNumber may return HUGE_VAL, and converting a double
  // outside int's range is undefined.
  settings.threads = static_cast<int>(threads);

  settings.pixel_limit.most = PixelLimitOf(arguments.max_pixels);
  settings.pixel_limit.control = {"max_pixels=N", "max_pixels=None"};
  return settings;
}

// The words in the error come from ResultFormatChoices, the same choices in the same order, rather
// than from a list kept here.
ResultFormat ReadResultFormat(const py::object& format) {
  const std::string word = Word("format", format);
  const std::optional<ResultFormat> chosen = ParseResultFormatWord(word);
  if (!chosen) {
    std::string words;
    for (const ResultFormat choice : ResultFormatChoices())
      words += (words.empty() ? "" : ", ") + std::string(ResultFormatWord(choice));
    Require("format", "\"" + word + "\" is none of " + words);
  }
  return *chosen;
}

// Read with Number, so a float such as 90.0 passes the type check; which values are accepted is
// left to QualityProblem.
double ReadQuality(const py::object& quality) {
  const double value = Number("quality", quality);
  Require("quality", QualityProblem(value));
  return value;
}

// Called before the job starts, so a wrong callback is reported at once and not at the first
// progress report, when the work thread is already running.
void RequireProgressCallable(const py::object& progress) {
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    WrongType("progress", "a callable taking a fraction, or None", progress);
}

}  // namespace orvex::python
