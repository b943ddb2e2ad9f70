/*
 * Lays out the controls for one job's settings, keeps dependent boxes in step with the chosen
 * modes, and turns what is shown into a job or a reason why there is none. Build fills the
 * controls from a default JobParameters and only then connects the signals that enable boxes and
 * change captions. Read relies on that enabled state: it decides which numbers count, so no mode
 * is checked twice. Both directions use the locale stored in the form, so that the numbers written
 * at the start can be read back.
 */
#include "ui/parameter_form.h"

#include <optional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "engine/job_parameters.h"
#include "ui/design_placement.h"
#include "ui/radio_group.h"
#include "ui/result_formats.h"

namespace orvex::ui {
namespace {

// These indices follow the order of the item texts given to each RadioGroup in Build; reordering
// those texts means changing these too.
constexpr int kSubsampled = 1;  // punti's item
constexpr int kSlope = 1;       // soglia's item

// Reads `box` into `value` when its text is a number `rule` accepts; otherwise the
// problem, naming the box by the caption beside it.
std::optional<SettingProblem> ReadNumber(const QLineEdit* box, const char* caption, const QLocale& locale,
                                         std::string (*rule)(double), double& value) {
  const QString text = box->text();
  const QString name = QString::fromLatin1(caption);
  // A copy, so that the stricter option below does not reach the form's own locale.
  QLocale strict = locale;
  // A group separator would turn "8.9" into 89 under a comma locale; refuse it instead.
  strict.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double number = strict.toDouble(text, &ok);
  if (!ok) {
    // The three-argument arg fills all places in one pass, so a "%2" typed into the box is shown
    // as typed and not replaced.
    return SettingProblem{SettingProblem::Kind::Unusable,
                          QStringLiteral("The box \"%1\" reads \"%2\", which is not a number "
                                         "(decimals are written with \"%3\").")
                              .arg(name, text, locale.decimalPoint())};
  }
  // A rule answers with an empty string when it accepts the number. On a refusal `value` keeps
  // what it held.
  if (const std::string problem = rule(number); !problem.empty()) {
    return SettingProblem{SettingProblem::Kind::Unusable, QStringLiteral("The box \"%1\" reads \"%2\": %3.")
                                                              .arg(name, text, QString::fromStdString(problem))};
  }
  value = number;
  return std::nullopt;
}

// A disabled box is not missing, however empty; isEnabled is also false while a parent widget is
// disabled. A box holding only spaces is not empty here and fails later in ReadNumber as Unusable.
bool IsMissing(const QLineEdit* box) { return box->isEnabled() && box->text().isEmpty(); }

}  // namespace

// The returned struct holds plain pointers to controls owned by `parent`, so copies of it refer to
// the same controls and must not be used after those are destroyed.
ParameterForm ParameterForm::Build(QWidget* parent, const QLocale& locale) {
  const JobParameters defaults;
  ParameterForm form;
  form.locale = locale;
  const auto number = [&locale](double value) { return locale.toString(value); };

  // The frames first, so that the boxes and controls laid over them stay on top.
  auto* comparison = Place(new QGroupBox(QStringLiteral("Chromatic/Spatial Comparison"), parent), "GroupBox3",
                           192, 8, 393, 129);
  Place(new QGroupBox(QStringLiteral("Dyn. Tone Repr. Scaling"), parent), "GroupBox4", 656, 8, 137, 129);
  // The design puts this caption under the Distance box, which hides it; Label9 is the
  // one seen above the Alfa box.
  PlaceLabel(comparison, "Label1", QStringLiteral("Alfa:"), 304, 80)->hide();
  auto* distance = Place(new QGroupBox(QStringLiteral("Distance"), comparison), "GroupBox5", 296, 16, 89, 105);
  PlaceLabel(distance, "Label9", QStringLiteral("Alfa:"), 32, 32);

  auto* subset_box = Place(new QGroupBox(QStringLiteral("Subset selection"), parent), "GroupBox1", 200, 24, 137, 105);
  // The opening caption is fixed text, while the box's enabled state comes from the defaults; a
  // new default subset needs a new caption here as well.
  QLabel* factor_caption = PlaceLabel(subset_box, "Labelp1", QStringLiteral("No parameter"), 8, 81);
  factor_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  form.subset = Place(new RadioGroup(QStringLiteral("Subset"), {"Full Image", "Sub-sampled"}, subset_box), "punti",
                      8, 16, 121, 49);
  form.subset->SetItemIndex(defaults.subset == SubsetMode::Subsampled ? kSubsampled : 0);
  form.factor = PlaceEdit(subset_box, "parametro1", number(defaults.factor), 79, 73, 50);
  // Set by hand because the handler that does this on a change is not connected yet.
  form.factor->setEnabled(defaults.subset == SubsetMode::Subsampled);

  auto* shape_box = Place(new QGroupBox(QStringLiteral("Chromatic comparison"), parent), "GroupBox2", 344, 24, 137, 105);
  QLabel* slope_caption = PlaceLabel(shape_box, "Labelp2", QStringLiteral("Slope:"), 8, 81);
  form.shape = Place(new RadioGroup(QStringLiteral("Shape"), {"Sign", "Slope"}, shape_box), "soglia", 8, 16, 120, 49);
  form.shape->SetItemIndex(defaults.shape == Shape::Slope ? kSlope : 0);
  form.slope = PlaceEdit(shape_box, "parametro2", number(defaults.slope), 80, 73, 48);
  form.slope->setEnabled(defaults.shape == Shape::Slope);

  PlaceLabel(parent, "Label10", QStringLiteral("Save as:"), 321, 148);
  form.format = Place(new QComboBox(parent), "formato", 376, 144, 89, 25);
  form.format->addItems(ResultFormatTexts());
  // Relies on ResultFormatTexts, ResultFormatIndex and ResultFormatAt sharing one order, since
  // Read turns the index back into a format.
  form.format->setCurrentIndex(ResultFormatIndex(defaults.format));
  PlaceLabel(parent, "Label11", QStringLiteral("Quality:"), 481, 148);
  form.quality = PlaceEdit(parent, "qualita", number(defaults.quality), 536, 146, 33);
  form.quality->setEnabled(TakesQuality(defaults.format));

  form.scaling = Place(new RadioGroup(QStringLiteral("Scaling"), {"Linear", "WP+GW"}, parent), "scala", 664, 24,
                       121, 49);
  form.scaling->SetItemIndex(defaults.scaling == Scaling::WPGW ? 1 : 0);
  // A child of `parent`, not of the Distance frame it appears in: that frame starts at 192 + 296 =
  // 488 across and 8 + 16 = 24 down, so 512, 72 falls inside it.
  form.alfa = PlaceEdit(parent, "a", number(defaults.alfa), 512, 72, 41);
  form.keep_gray = Place(new QCheckBox(QStringLiteral("Keep Original Gray"), parent), "gw", 664, 104, 121, 17);
  form.keep_gray->setChecked(defaults.keep_gray);
  // Dropped files are jobs, wherever they land; typed into a number box they would only
  // spoil its text.
  for (QLineEdit* box : {form.factor, form.slope, form.alfa}) box->setAcceptDrops(false);

  // Connected once the initial settings are shown: they are the design's own, captions
  // included.
  QObject::connect(form.subset, &RadioGroup::ItemIndexChanged, form.factor,
                   [factor = form.factor, factor_caption, shape = form.shape](int index) {
                     // The handler captures the control pointers by value, because the local
                     // `form` is gone once Build returns.
                     const bool subsampled = index == kSubsampled;
                     factor->setEnabled(subsampled);
                     SetCaption(factor_caption, subsampled ? QStringLiteral("Sub. factor:")
                                                           : QStringLiteral("No Parameter"));
                     // Runs for either item, so going back to Full Image also selects Slope, even
                     // if Sign was chosen before.
                     shape->SetItemIndex(kSlope);
                   });
  QObject::connect(form.shape, &RadioGroup::ItemIndexChanged, form.slope,
                   [slope = form.slope, slope_caption](int index) {
                     slope->setEnabled(index == kSlope);
                     SetCaption(slope_caption, index == kSlope ? QStringLiteral("Slope:")
                                                               : QStringLiteral("No Parameter"));
                   });
  QObject::connect(form.format, &QComboBox::currentIndexChanged, form.quality, [quality = form.quality](int index) {
    quality->setEnabled(TakesQuality(ResultFormatAt(index)));
  });
  return form;
}

std::variant<FormSettings, SettingProblem> ParameterForm::Read() const {
  // Checked for all three boxes before any number is parsed: with "abc" as the factor and an empty
  // quality box, the answer is Missing. Alfa is not among them; left empty, it fails in ReadNumber
  // as Unusable.
  if (IsMissing(factor) || IsMissing(slope) || IsMissing(quality))
    return SettingProblem{SettingProblem::Kind::Missing, QStringLiteral("Inserire il Parametro richiesto")};

  JobParameters parameters;
  FormSettings settings;
  TypedNumbers& typed = settings.typed;
  parameters.subset = subset->ItemIndex() == kSubsampled ? SubsetMode::Subsampled : SubsetMode::FullImage;
  // When the box is disabled, the parameter keeps its JobParameters default and no typed text is
  // recorded. The first problem found ends the reading, and the half-filled settings are dropped.
  if (factor->isEnabled()) {
    if (auto problem = ReadNumber(factor, "Sub. factor:", locale, SubFactorProblem, parameters.factor))
      return *problem;
    typed.factor = factor->text();
  }
  parameters.shape = shape->ItemIndex() == kSlope ? Shape::Slope : Shape::Sign;
  if (slope->isEnabled()) {
    if (auto problem = ReadNumber(slope, "Slope:", locale, SlopeProblem, parameters.slope)) return *problem;
    typed.slope = slope->text();
  }
  parameters.scaling = scaling->ItemIndex() == 0 ? Scaling::Linear : Scaling::WPGW;
  if (auto problem = ReadNumber(alfa, "Alfa:", locale, AlfaProblem, parameters.alfa)) return *problem;
  typed.alfa = alfa->text();
  parameters.keep_gray = keep_gray->isChecked();
  parameters.format = ResultFormatAt(format->currentIndex());
  if (quality->isEnabled()) {
    if (auto problem = ReadNumber(quality, "Quality:", locale, QualityProblem, parameters.quality)) return *problem;
    typed.quality = quality->text();
  }
  // The window copies this job for each added file and sets FileName on the copy.
  settings.job = MakeImageJob({}, parameters);
  return settings;
}

}  // namespace orvex::ui
