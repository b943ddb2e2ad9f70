#include "ui/job_entry.h"

#include <string>

#include "engine/job_parameters.h"
#include "engine/text_tables.h"

namespace orvex::ui {
namespace {

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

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
  auto& texts = result.texts;

  parameters.subset = boxes.subset_index == 1 ? SubsetMode::Subsampled : SubsetMode::FullImage;
  if (boxes.factor_enabled) {
    const Reading factor = ReadNumber(boxes.factor_text, "Sub. factor:", locale, SubFactorProblem);
    if (!factor.problem.isEmpty()) return factor.problem;
    parameters.factor = factor.value;
    texts[3] = boxes.factor_text;
  } else {
    texts[3] = QStringLiteral("No");
  }

  parameters.shape = boxes.shape_index == 1 ? Shape::Slope : Shape::Sign;
  if (boxes.slope_enabled) {
    const Reading slope = ReadNumber(boxes.slope_text, "Slope:", locale, SlopeProblem);
    if (!slope.problem.isEmpty()) return slope.problem;
    parameters.slope = slope.value;
    texts[5] = boxes.slope_text;
  } else {
    texts[5] = QStringLiteral("+inf");
  }

  parameters.scaling = boxes.scaling_index == 0 ? Scaling::Linear : Scaling::WPGW;
  const Reading alfa = ReadNumber(boxes.alfa_text, "Alfa:", locale, AlfaProblem);
  if (!alfa.problem.isEmpty()) return alfa.problem;
  parameters.alfa = alfa.value;
  parameters.keep_gray = boxes.keep_gray;
  parameters.format = ResultFormatChoices().at(static_cast<std::size_t>(boxes.format_index));
  if (boxes.quality_enabled) {
    const Reading quality = ReadNumber(boxes.quality_text, "Quality:", locale, QualityProblem);
    if (!quality.problem.isEmpty()) return quality.problem;
    parameters.quality = quality.value;
  }

  const ImageJob& job = result.job = MakeImageJob({}, parameters);
  texts[2] = Text(SubsetNames[static_cast<std::size_t>(job.SubsetMode)]);
  texts[4] = Text(ShapeNames[static_cast<std::size_t>(job.Shape)]);
  texts[6] = Text(ScalingNames[static_cast<std::size_t>(job.Scaling)]);
  texts[7] = Text(DistanceNames[static_cast<std::size_t>(job.DistanceKind)]);
  texts[8] = boxes.alfa_text;
  QString& format = texts[JobGridModel::kResultFormatColumn];
  format = Text(ResultFormatName(job.ResultFormat));
  if (boxes.quality_enabled) format += QLatin1Char(' ') + boxes.quality_text;
  return result;
}

}  // namespace orvex::ui
