#include <gtest/gtest.h>

#include <optional>
#include <variant>

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include "ui/parameter_form.h"
#include "ui/radio_group.h"
#include "ui/result_formats.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

using ui::FormSettings;
using ui::ParameterForm;
using ui::SettingProblem;

// What the user sets in the form before it is read; the rest keeps the initial settings.
struct Setting {
  int subset = 0;
  int shape = 1;
  ResultFormat format = ResultFormat::Same();
  QString factor = "8";
  QString slope = "5";
  QString alfa = "0,01";
  QString quality = "95";
};

void Show(const ParameterForm& form, const Setting& setting) {
  form.subset->SetItemIndex(setting.subset);
  form.shape->SetItemIndex(setting.shape);
  form.format->setCurrentIndex(ui::ResultFormatIndex(setting.format));
  form.factor->setText(setting.factor);
  form.slope->setText(setting.slope);
  form.alfa->setText(setting.alfa);
  form.quality->setText(setting.quality);
}

class ParameterFormTest : public ::testing::Test {
 protected:
  std::variant<FormSettings, SettingProblem> Read(const Setting& setting) {
    Show(form, setting);
    return form.Read();
  }

  QWidget parent;
  ParameterForm form = ParameterForm::Build(&parent, CommaLocale());
};

// The problem comes back as a value, so a caller can show it where it likes (the "Add
// images" box, or beside a live preview); the form itself shows nothing.
TEST_F(ParameterFormTest, SaysWhatKeepsTheSettingsFromMakingAJob) {
  struct Case {
    const char* name;
    Setting setting;
    SettingProblem::Kind kind;
    const char* said;  // a part of the message
  };
  const Case cases[] = {
      {"an empty slope", {.slope = ""}, SettingProblem::Kind::Missing, "Inserire il Parametro richiesto"},
      {"an empty factor when sub-sampled", {.subset = 1, .factor = ""}, SettingProblem::Kind::Missing,
       "Inserire il Parametro richiesto"},
      {"an empty quality for JPEG", {.format = PictureFormat::Jpeg, .quality = ""}, SettingProblem::Kind::Missing,
       "Inserire il Parametro richiesto"},
      {"a factor below one", {.subset = 1, .factor = "0,5"}, SettingProblem::Kind::Unusable,
       "The box \"Sub. factor:\" reads \"0,5\": "},
      {"a slope of zero", {.slope = "0"}, SettingProblem::Kind::Unusable, "The box \"Slope:\" reads \"0\": "},
      {"an Alfa written with a dot", {.alfa = "0.01"}, SettingProblem::Kind::Unusable,
       "The box \"Alfa:\" reads \"0.01\", which is not a number (decimals are written with \",\")."},
      {"an empty Alfa", {.alfa = ""}, SettingProblem::Kind::Unusable, "The box \"Alfa:\" reads \"\", which is not"},
      {"a quality above a hundred", {.format = PictureFormat::Webp, .quality = "101"}, SettingProblem::Kind::Unusable,
       "The box \"Quality:\" reads \"101\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = Read(c.setting);
    const auto* problem = std::get_if<SettingProblem>(&read);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->kind, c.kind);
    EXPECT_TRUE(problem->message.contains(QString::fromUtf8(c.said))) << problem->message.toStdString();
  }
}

// The job holds the numbers coded; the numbers are kept as typed for the grid, and a box
// its mode does not read is neither read nor kept, whatever it holds.
TEST_F(ParameterFormTest, ReadsTheJobAndKeepsItsNumbersAsTyped) {
  const auto sub_sampled = Read({.subset = 1, .format = PictureFormat::Jpeg, .factor = "8,9", .slope = "2,50",
                                 .alfa = "0,020", .quality = "80"});
  ASSERT_TRUE(std::holds_alternative<FormSettings>(sub_sampled));
  const FormSettings& read = std::get<FormSettings>(sub_sampled);
  EXPECT_EQ(read.job.FileName, "");
  EXPECT_EQ(read.job.SubsetMode, SubsetMode::Subsampled);
  EXPECT_EQ(read.job.SubFactor, 8);
  EXPECT_EQ(read.job.Shape, Shape::Slope);
  EXPECT_EQ(read.job.InverseSlope, InverseSlopeFromSlope(2.5));
  EXPECT_EQ(read.job.Alfa, 0.02f);
  EXPECT_EQ(read.job.ResultFormat, PictureFormat::Jpeg);
  EXPECT_EQ(read.job.Quality, 80);
  EXPECT_EQ(read.typed.factor, "8,9");
  EXPECT_EQ(read.typed.slope, "2,50");
  EXPECT_EQ(read.typed.alfa, "0,020");
  EXPECT_EQ(read.typed.quality, "80");

  const auto full_sign_png =
      Read({.shape = 0, .format = PictureFormat::Png, .factor = "not read", .slope = "", .quality = "0"});
  ASSERT_TRUE(std::holds_alternative<FormSettings>(full_sign_png));
  const FormSettings& plain = std::get<FormSettings>(full_sign_png);
  EXPECT_EQ(plain.job.SubFactor, 0);
  EXPECT_EQ(plain.job.InverseSlope, 0.0f);
  EXPECT_EQ(plain.job.Quality, kDefaultQuality);
  EXPECT_EQ(plain.typed.factor, "");
  EXPECT_EQ(plain.typed.slope, "");
  EXPECT_EQ(plain.typed.alfa, "0,01");
  EXPECT_EQ(plain.typed.quality, "");
}

}  // namespace
}  // namespace orvex::testing
