/*
 * Turns the state of the parameter controls into a job template, or into a message about the first
 * box that cannot be used. The boxes are read in the order factor, slope, alfa, quality, and
 * reading stops at the first problem. Each accepted number goes two ways: its value into the
 * parameters MakeImageJob builds the job from, its text into the typed numbers.
 */
#include "ui/job_entry.h"

#include <string>

#include "engine/job_parameters.h"

namespace orvex::ui {
namespace {

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// `value` is fit for use only while `problem` is empty.
struct Reading {
  double value = 0;
  QString problem;
};

// `rule` is one of the shared job rules; `box` is the caption beside the box.
template <typename Rule>
Reading ReadNumber(const QString& text, const QString& box, const QLocale& locale, Rule rule) {
  QLocale strict = locale;
  // A group separator would turn "8.9" into 89 under a comma locale; refuse it instead.
  strict.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = strict.toDouble(text, &ok);
  if (!ok) {
    return {0, QStringLiteral("The box \"%1\" reads \"%2\", which is not a number "
                              "(decimals are written with \"%3\").")
                   .arg(box, text, locale.decimalPoint())};
  }
  // The rule sees only text that parsed, and answers with an empty string when the value is
  // acceptable.
  const std::string problem = rule(value);
  if (!problem.empty())
    return {value, QStringLiteral("The box \"%1\" reads \"%2\": %3.").arg(box, text, Text(problem))};
  return {value, {}};
}

}  // namespace

std::variant<JobTemplate, QString> ReadParameterBoxes(const ParameterBoxes& boxes,
                                                      const QLocale& locale) {
  JobParameters parameters;
  JobTemplate result;
  TypedNumbers& typed = result.typed;

  // Only index 1 means Subsampled; any other, -1 included, gives FullImage.
  parameters.subset = boxes.subset_index == 1 ? SubsetMode::Subsampled : SubsetMode::FullImage;
  // A disabled box leaves the parameter as JobParameters set it up, and its typed text empty.
  if (boxes.factor_enabled) {
    const Reading factor = ReadNumber(boxes.factor_text, "Sub. factor:", locale, SubFactorProblem);
    if (!factor.problem.isEmpty()) return factor.problem;
    parameters.factor = factor.value;
    typed.factor = boxes.factor_text;
  }

  parameters.shape = boxes.shape_index == 1 ? Shape::Slope : Shape::Sign;
  if (boxes.slope_enabled) {
    const Reading slope = ReadNumber(boxes.slope_text, "Slope:", locale, SlopeProblem);
    if (!slope.problem.isEmpty()) return slope.problem;
    parameters.slope = slope.value;
    typed.slope = boxes.slope_text;
  }

  parameters.scaling = boxes.scaling_index == 0 ? Scaling::Linear : Scaling::WPGW;
  // Alfa has no enabled flag: it is read for both scalings.
  const Reading alfa = ReadNumber(boxes.alfa_text, "Alfa:", locale, AlfaProblem);
  if (!alfa.problem.isEmpty()) return alfa.problem;
  parameters.alfa = alfa.value;
  typed.alfa = boxes.alfa_text;
  parameters.keep_gray = boxes.keep_gray;
  // The index is taken as the enum value, so the format list must follow ResultFormat's order.
  parameters.format = static_cast<ResultFormat>(boxes.format_index);
  if (boxes.quality_enabled) {
    const Reading quality = ReadNumber(boxes.quality_text, "Quality:", locale, QualityProblem);
    if (!quality.problem.isEmpty()) return quality.problem;
    parameters.quality = quality.value;
    typed.quality = boxes.quality_text;
  }

  result.job = MakeImageJob({}, parameters);
  return result;
}

}  // namespace orvex::ui
