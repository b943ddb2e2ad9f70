#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "test_images.h"
#include "ui/radio_group.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

namespace fs = std::filesystem;
using ui::MessageKind;

// The row shows the settings as the form has them, the job the values to compute with: slope 5 is
// held as its inverse, 0.2, and "0,01", written with a decimal comma, as 0.01.
TEST_F(WindowTest, FirstJobWithTheInitialSettingsFillsItsRowAndItsJob) {
  AddImages({"D:\\pics\\lake.bmp"});

  const std::vector<QString> row = {"1", "D:\\pics\\lake.bmp", "Full Image", "No", "Slope", "5",
                                    "WP+GW", "Surr+Sil.Surr", "0,01", "Same 95", "Waiting"};
  EXPECT_EQ(GridRow(1), row);
  ASSERT_EQ(jobs.JobCount(), 1);
  ImageJob expected;
  expected.FileName = "D:\\pics\\lake.bmp";
  expected.SubsetMode = SubsetMode::FullImage;
  expected.SubFactor = 0;
  expected.Shape = Shape::Slope;
  expected.InverseSlope = 0.2f;
  expected.Scaling = Scaling::WPGW;
  expected.DistanceKind = 0;
  expected.Alfa = 0.01f;
  expected.KeepOriginalGray = false;
  EXPECT_EQ(*jobs.Row(0), expected);
  EXPECT_TRUE(dialogs.messages.empty());
}

// The files are given out of alphabetical order, so a list that sorted them would fail.
TEST_F(WindowTest, FilesOfOneDialogBecomeConsecutiveJobsWithTheSameSettings) {
  Select("scala", 0);
  Control<QCheckBox>("gw")->setChecked(true);
  AddImages({"/p/c.bmp", "/p/a.bmp", "/p/b.bmp"});

  ASSERT_EQ(jobs.JobCount(), 3);
  const QStringList order = {"/p/c.bmp", "/p/a.bmp", "/p/b.bmp"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(window->GridCell(i + 1, 0), QString::number(i + 1));
    EXPECT_EQ(window->GridCell(i + 1, 1), order[i]);
    EXPECT_EQ(window->GridCell(i + 1, 6), "Linear");
    ImageJob job = *jobs.Row(i);
    EXPECT_EQ(job.FileName, order[i].toStdString());
    EXPECT_TRUE(job.KeepOriginalGray);
    // The file name is the one field that may differ, so it is made equal before the jobs are
    // compared whole.
    job.FileName = jobs.Row(0)->FileName;
    EXPECT_EQ(job, *jobs.Row(0));
  }
  EXPECT_TRUE(window->GridCell(4, 0).isEmpty());
}

// Walks one window through a chain of choices, each step starting from the state the last one
// left, so the order of the steps matters.
TEST_F(WindowTest, SubsetAndShapeChoicesEnableTheirBoxesAndSetTheirLabels) {
  auto* factor = Control<QLineEdit>("parametro1");
  auto* slope = Control<QLineEdit>("parametro2");
  auto* factor_label = Control<QLabel>("Labelp1");
  auto* slope_label = Control<QLabel>("Labelp2");
  auto* shape = Control<ui::RadioGroup>("soglia");

  Select("soglia", 0);
  EXPECT_FALSE(slope->isEnabled());
  EXPECT_EQ(slope_label->text(), "No Parameter");

  Select("punti", 1);
  EXPECT_TRUE(factor->isEnabled());
  EXPECT_EQ(factor->text(), "8");
  EXPECT_EQ(factor_label->text(), "Sub. factor:");
  EXPECT_EQ(shape->ItemIndex(), 1) << "sub-sampling selects Slope";
  EXPECT_TRUE(slope->isEnabled());
  EXPECT_EQ(slope_label->text(), "Slope:");

  factor->setText("4");
  // Sign is chosen again first, so that the return to the full image has a shape to change;
  // otherwise the check for Slope would pass without it.
  Select("soglia", 0);
  Select("punti", 0);
  EXPECT_FALSE(factor->isEnabled());
  EXPECT_EQ(factor_label->text(), "No Parameter");
  EXPECT_EQ(shape->ItemIndex(), 1) << "the full image selects Slope too";
  Select("punti", 1);
  EXPECT_EQ(factor->text(), "4") << "the factor is kept while its box is disabled";

  // The full image has to be chosen before Sign, since that choice sets the shape back to Slope.
  Select("punti", 0);
  Select("soglia", 0);
  AddImages({"/p/sign.bmp"});
  EXPECT_EQ(window->GridCell(1, 4), "Sign");
  // Sign appears as a slope without bound, and the job holds its inverse, 0.
  EXPECT_EQ(window->GridCell(1, 5), "+inf");
  EXPECT_EQ(jobs.Row(0)->Shape, Shape::Sign);
  EXPECT_EQ(jobs.Row(0)->InverseSlope, 0.0f);
}

// "8,9" gives the factor 8, where rounding would give 9; the grid keeps the text as typed, so cell
// and job differ on purpose.
TEST_F(WindowTest, FactorWithAFractionIsTruncatedAndShownAsTyped) {
  Select("punti", 1);
  Type("parametro1", "8,9");
  AddImages({"/p/x.bmp"});
  ASSERT_EQ(jobs.JobCount(), 1);
  EXPECT_EQ(jobs.Row(0)->SubsetMode, SubsetMode::Subsampled);
  EXPECT_EQ(jobs.Row(0)->SubFactor, 8);
  EXPECT_EQ(window->GridCell(1, 2), "Local Linear LUT");
  EXPECT_EQ(window->GridCell(1, 3), "8,9");
}

TEST_F(WindowTest, AnEmptyEnabledBoxAsksForTheParameterWithoutOpeningTheDialog) {
  Type("parametro1", "");
  AddImages({"/p/full.bmp"});
  EXPECT_EQ(dialogs.dialogs_opened, 1) << "the empty factor box is disabled, so it does not count";
  EXPECT_EQ(jobs.JobCount(), 1);

  // Sub-sampling selects Slope as well, so both boxes are enabled and each can be emptied in turn
  // while the other holds a usable value.
  for (const char* box : {"parametro1", "parametro2"}) {
    SCOPED_TRACE(box);
    Select("punti", 1);
    Type("parametro1", "8");
    Type("parametro2", "5");
    Type(box, "");
    dialogs.messages.clear();
    // Compared with the count before the attempt, since the first part of the test has already
    // opened one dialog.
    const int opened = dialogs.dialogs_opened;
    AddImages({"/p/never.bmp"});
    EXPECT_EQ(dialogs.dialogs_opened, opened);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Inserire il Parametro richiesto");
    EXPECT_EQ(jobs.JobCount(), 1);
    // No dialog opened to use them, so the files meant for it are dropped before the next box's
    // turn.
    dialogs.picks.clear();
  }
}

// Five jobs and a log line give the button something to clear in each place; the headings in row 0
// have to survive it.
TEST_F(WindowTest, ClearListEmptiesTheRowsAndTheLogAndNumberingStartsAgain) {
  for (int i = 0; i < 5; ++i) AddImages({QString("/p/%1.bmp").arg(i)});
  ASSERT_EQ(jobs.JobCount(), 5);
  Control<QPlainTextEdit>("msg")->appendPlainText("an earlier run");

  Click("eliminalista");
  EXPECT_EQ(jobs.JobCount(), 0);
  for (int row = 1; row <= 5; ++row)
    EXPECT_EQ(GridRow(row), std::vector<QString>(kGridColumns)) << row;
  EXPECT_EQ(window->GridCell(0, 1), "File name");
  EXPECT_TRUE(LogLines().isEmpty());

  AddImages({"/p/again.bmp"});
  EXPECT_EQ(window->GridCell(1, 0), "1");
  EXPECT_EQ(window->GridCell(1, 1), "/p/again.bmp");
  EXPECT_EQ(jobs.Row(0)->FileName, "/p/again.bmp");
}

// "Save as" chooses the result format of the jobs added after it; the quality box is
// read only for the formats that have one (the source's own may be JPEG or WebP).
TEST_F(WindowTest, SaveAsChoosesTheResultFormatAndItsQuality) {
  auto* format = Control<QComboBox>("formato");
  auto* quality = Control<QLineEdit>("qualita");
  // The quality counts only where its box is enabled. The PNG case types "0", which would be
  // refused in an enabled box, and still gets a job, with quality 95; JPEG and WebP take the 80
  // and 60 that were typed.
  const struct {
    int index;
    const char* typed;
    bool quality_enabled;
    ResultFormat job_format;
    int job_quality;
    const char* cell;
  } cases[] = {{0, "95", true, ResultFormat::Same(), 95, "Same 95"},
               {1, "95", false, PictureFormat::Bmp, 95, "BMP"},
               {2, "0", false, PictureFormat::Png, 95, "PNG"},
               {3, "80", true, PictureFormat::Jpeg, 80, "JPEG 80"},
               {4, "95", false, PictureFormat::Tiff, 95, "TIFF"},
               {5, "60", true, PictureFormat::Webp, 60, "WebP 60"}};
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    format->setCurrentIndex(c.index);
    EXPECT_EQ(quality->isEnabled(), c.quality_enabled);
    Type("qualita", c.typed);
    AddImages({QString("/p/%1.jpg").arg(row)});
    // Raised before the checks, so row is both the number of jobs so far and the new job's grid
    // row, while the job itself is at row - 1.
    ++row;
    ASSERT_EQ(jobs.JobCount(), row);
    EXPECT_EQ(jobs.Row(row - 1)->ResultFormat, c.job_format);
    EXPECT_EQ(jobs.Row(row - 1)->Quality, c.job_quality);
    EXPECT_EQ(window->GridCell(row, GridColumn(ui::JobColumn::SaveAs)), c.cell);
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

// An empty choice of files stands for a cancelled dialog: it was opened, but neither a job nor a
// message follows.
TEST_F(WindowTest, CancellingTheDialogAddsNothing) {
  AddImages({});
  EXPECT_EQ(dialogs.dialogs_opened, 1);
  EXPECT_EQ(jobs.JobCount(), 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

// One unusable entry: the box it is typed into, and whether sub-sampling must be chosen first, as
// the factor box is disabled without it.
struct RefusedCase {
  const char* name;
  bool subsampled;
  const char* box;
  const char* text;
  const char* box_caption;  // what the message names
};

// Joins the window fixture to the parameter interface, so every case starts with a window of its
// own.
class RefusedParameterTest : public WindowTest, public ::testing::WithParamInterface<RefusedCase> {};

// The job added first opens the one dialog that is counted; the count still being 1 after the
// second attempt shows that the refusal came before a dialog.
TEST_P(RefusedParameterTest, IsRefusedBeforeTheDialogNamingTheBoxAndEarlierJobsStay) {
  AddImages({"/p/earlier.bmp"});
  ASSERT_EQ(jobs.JobCount(), 1);
  const RefusedCase& c = GetParam();
  if (c.subsampled) Select("punti", 1);
  Type(c.box, QString::fromUtf8(c.text));

  AddImages({"/p/refused.bmp"});
  EXPECT_EQ(dialogs.dialogs_opened, 1) << "no dialog for a job that cannot run";
  EXPECT_EQ(jobs.JobCount(), 1);
  EXPECT_EQ(window->GridCell(2, 1), "");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Critical);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString("\"%1\"").arg(c.box_caption)))
      << dialogs.messages[0].text.toStdString();
}

// Each box is tried at and beyond its limits. A factor of "0,5" would truncate to 0, and "2.5"
// fails because the decimal sign here is the comma. 1e39 fits a double but not a float, which ends
// near 3.4e38, and 1e400 is beyond a double too. Two blanks are not an empty box, so they get the
// message naming the box instead of the request for a parameter. A fraction, which the factor
// drops, is refused for the quality.
INSTANTIATE_TEST_SUITE_P(
    EdgeValues, RefusedParameterTest,
    ::testing::Values(RefusedCase{"FactorZero", true, "parametro1", "0", "Sub. factor:"},
                      RefusedCase{"FactorNegative", true, "parametro1", "-3", "Sub. factor:"},
                      RefusedCase{"FactorBelowOne", true, "parametro1", "0,5", "Sub. factor:"},
                      RefusedCase{"FactorNotANumber", true, "parametro1", "otto", "Sub. factor:"},
                      RefusedCase{"SlopeZero", false, "parametro2", "0", "Slope:"},
                      RefusedCase{"SlopeNegative", false, "parametro2", "-2,5", "Slope:"},
                      RefusedCase{"SlopeBlank", false, "parametro2", "  ", "Slope:"},
                      RefusedCase{"SlopeWithDotUnderComma", false, "parametro2", "2.5", "Slope:"},
                      RefusedCase{"AlfaNegative", false, "a", "-0,01", "Alfa:"},
                      RefusedCase{"AlfaNaN", false, "a", "nan", "Alfa:"},
                      RefusedCase{"AlfaBeyondFloat", false, "a", "1e39", "Alfa:"},
                      RefusedCase{"AlfaBeyondDouble", false, "a", "1e400", "Alfa:"},
                      RefusedCase{"AlfaEmpty", false, "a", "", "Alfa:"},
                      RefusedCase{"AlfaNotANumber", false, "a", "abc", "Alfa:"},
                      RefusedCase{"QualityZero", false, "qualita", "0", "Quality:"},
                      RefusedCase{"QualityAboveHundred", false, "qualita", "101", "Quality:"},
                      RefusedCase{"QualityWithAFraction", false, "qualita", "92,5", "Quality:"}),
    [](const auto& info) { return std::string(info.param.name); });

// The near side of the limits: factor 1, Alfa exactly 0, and slope 0,001, whose inverse is 1000.
// Slope 0 has no finite inverse, which sets it apart from an Alfa of 0.
TEST_F(WindowTest, UsableValuesAtTheEdgesAreAccepted) {
  Select("punti", 1);
  Type("parametro1", "1");
  Type("parametro2", "0,001");
  Type("a", "0");
  AddImages({"/p/edge.bmp"});
  // The first message is printed on failure, as it says which value was refused.
  ASSERT_EQ(jobs.JobCount(), 1) << (dialogs.messages.empty() ? "" : dialogs.messages[0].text.toStdString());
  EXPECT_EQ(jobs.Row(0)->SubFactor, 1);
  EXPECT_EQ(jobs.Row(0)->InverseSlope, 1000.0f);
  EXPECT_EQ(jobs.Row(0)->Alfa, 0.0f);
}

// Jobs already in the list, files then chosen, and how many of those fit under the limit of 500:
// with 498 present and 5 chosen, 2 are added and 3 left out.
struct CapacityCase {
  const char* name;
  int already;
  int chosen;
  int added;
};

class CapacityTest : public WindowTest, public ::testing::WithParamInterface<CapacityCase> {};

// Numbered names from a stem: Files(2, "new") gives /p/new0.bmp and /p/new1.bmp. Different stems
// keep the earlier jobs apart from the newly chosen files.
QStringList Files(int count, const QString& stem) {
  QStringList files;
  for (int i = 0; i < count; ++i) files.append(QString("/p/%1%2.bmp").arg(stem).arg(i));
  return files;
}

TEST_P(CapacityTest, AddsTheFilesThatFitAndSaysHowManyWereLeftOut) {
  const CapacityCase& c = GetParam();
  if (c.already > 0) AddImages(Files(c.already, "old"));
  ASSERT_EQ(jobs.JobCount(), c.already);
  const QStringList chosen = Files(c.chosen, "new");
  AddImages(chosen);

  EXPECT_EQ(jobs.JobCount(), c.already + c.added);
  // Each case ends with a full list, so the last row carries its number.
  EXPECT_EQ(window->GridCell(ui::kJobListCapacity, 0), "500");
  if (c.added > 0) {
    // The files that fit are the first ones chosen: with 498 jobs and 2 added, row 500 shows
    // chosen[1].
    EXPECT_EQ(window->GridCell(c.already + c.added, 1), chosen[c.added - 1]);
  }
  // One message in all, so filling the list beforehand, even to exactly 500, gave no warning.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Warning);
  const QString left_out = QString("%1 of the %2 chosen files").arg(c.chosen - c.added).arg(c.chosen);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(left_out)) << dialogs.messages[0].text.toStdString();
  EXPECT_TRUE(dialogs.messages[0].text.contains("500"));
  // A run leaves the list as it is: only "Clear list" makes room, so that is the control
  // the message sends the user to, and the run is not offered as a way out.
  const QString clear = Control<QPushButton>("eliminalista")->text();
  const QString start = Control<QPushButton>("esegui")->text();
  EXPECT_TRUE(dialogs.messages[0].text.contains(QString("\"%1\"").arg(clear))) << dialogs.messages[0].text.toStdString();
  EXPECT_FALSE(dialogs.messages[0].text.contains(start, Qt::CaseInsensitive)) << dialogs.messages[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Limit, CapacityTest,
                         ::testing::Values(CapacityCase{"FiveHundredAndOneAtOnce", 0, 501, 500},
                                           CapacityCase{"FiveOntoFourHundredNinetyEight", 498, 5, 2},
                                           CapacityCase{"OneOntoAFullList", 500, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a change to the selected jobs acts on: the jobs' rows in the list's order,
// whatever order they were selected in; an empty row past the last job is no job.
TEST_F(WindowTest, SelectedJobRowsAreTheSelectedJobsInTheListsOrder) {
  AddImages({"/p/a.bmp", "/p/b.bmp", "/p/c.bmp", "/p/d.bmp"});
  auto* grid = Control<QTableView>("tabella");
  EXPECT_TRUE(window->SelectedJobRows().empty());
  // Selected out of order, and with row 7, which is past the four jobs, to show that the answer is
  // sorted and leaves out empty rows.
  for (int row : {3, 0, 7, 2})
    grid->selectionModel()->select(grid->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(window->SelectedJobRows(), (std::vector<int>{0, 2, 3}));
  grid->selectionModel()->select(grid->model()->index(2, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_EQ(window->SelectedJobRows(), (std::vector<int>{0, 3}));
}

TEST_F(WindowTest, DeleteRemovesTheSelectedJobsWhenNoRunIsInProgress) {
  AddImages({"/p/a.bmp", "/p/b.bmp", "/p/c.bmp", "/p/d.bmp"});
  auto* grid = Control<QTableView>("tabella");
  window->show();
  // A widget holds the keyboard focus only in an active window, so the wait comes before setFocus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  grid->setFocus();
  // Holds grid by reference, so after grid is assigned again further down, it selects in that
  // later table.
  const auto select = [&](std::initializer_list<int> rows) {
    grid->clearSelection();
    for (int row : rows)
      grid->selectionModel()->select(grid->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  // Two rows with a gap between them: once row 1 is gone, the job from row 3 stands in row 2, so a
  // deletion that ignored the shift would leave the wrong jobs.
  select({1, 3});
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(JobFiles(jobs), (QStringList{"/p/a.bmp", "/p/c.bmp"}));
  EXPECT_EQ(GridRow(2)[0], "2") << "numbered again in order";
  EXPECT_EQ(GridRow(2)[1], "/p/c.bmp");
  EXPECT_EQ(GridRow(3), std::vector<QString>(kGridColumns));

  // During a run the rows are the run's: it reads them by their place.
  LineGate& held = OpenHeldAt("Calculating visual appearance...");
  // The jobs left from the first half name files that were never written; the run is to have only
  // the two real pictures.
  jobs.Clear();
  TempDir dir;
  WriteFile(dir / "x.bmp", HandMadeBmp24(6, 4, PhotoLikePixels(6, 4, 1)));
  const QString picture = QString::fromStdString((dir / "x.bmp").string());
  AddImages({picture, picture});
  grid = Control<QTableView>("tabella");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Set up before the run starts, so that its end cannot be missed.
  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  // From here until Release the run is stopped at its log line, so the key press falls inside it
  // whatever the machine's speed.
  ASSERT_TRUE(held.WaitUntilHeld(std::chrono::seconds(60)));
  grid->setFocus();
  select({1});
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(jobs.JobCount(), 2);
  held.Release();
  ASSERT_TRUE(ended.wait(60'000));
  select({1});
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(jobs.JobCount(), 1) << "once the run has ended";
}

// Replaces the selection with whole rows, counted from 0 as in the job list and not as in
// GridCell.
void SelectRows(QTableView* grid, std::initializer_list<int> rows) {
  grid->clearSelection();
  for (int row : rows)
    grid->selectionModel()->select(grid->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST_F(WindowTest, ApplyToSelectedGivesExactlyTheSelectedJobsTheFormsSettingsAndKeepsTheirFiles) {
  TempDir dir;
  const QStringList files = {WriteBitmap(dir, "a.bmp", 6, 4, 1), WriteBitmap(dir, "b.bmp", 6, 4, 2),
                             WriteBitmap(dir, "c.bmp", 6, 4, 3)};
  AddImages(files);
  // Copies, not pointers into the list, so they still hold the old settings once the jobs have
  // changed.
  const std::vector<ImageJob> before = {*jobs.Row(0), *jobs.Row(1), *jobs.Row(2)};
  const std::vector<QString> unselected_row = GridRow(2);
  SelectRows(Control<QTableView>("tabella"), {2, 0});

  // Settings that make no job are refused in a box, as "Add images" refuses them.
  Type("parametro2", "0");
  Click("applica");
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].kind, MessageKind::Critical);
  // A refusal changes nothing at all, the selected jobs included.
  for (int row = 0; row < 3; ++row) EXPECT_EQ(*jobs.Row(row), before[static_cast<std::size_t>(row)]) << row;

  Type("parametro2", "2,5");
  Select("scala", 0);
  Control<QCheckBox>("gw")->setChecked(true);
  Control<QComboBox>("formato")->setCurrentText("PNG");
  Click("applica");
  // Still the one message from the refusal: the second attempt added none.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  for (int row : {0, 2}) {
    SCOPED_TRACE(row);
    // Starts from the job as it was and changes only what the form changed, so a lost file name or
    // any other altered field shows up.
    ImageJob expected = before[static_cast<std::size_t>(row)];
    expected.InverseSlope = InverseSlopeFromSlope(2.5);
    expected.Scaling = Scaling::Linear;
    expected.KeepOriginalGray = true;
    expected.ResultFormat = PictureFormat::Png;
    EXPECT_EQ(*jobs.Row(row), expected) << "its file kept, every setting of the form taken";
    const std::vector<QString> cells = GridRow(row + 1);
    EXPECT_EQ(cells[GridColumn(ui::JobColumn::FileName)], files[row]);
    EXPECT_EQ(cells[GridColumn(ui::JobColumn::Slope)], "2,5") << "as typed";
    EXPECT_EQ(cells[GridColumn(ui::JobColumn::Scaling)], "Linear");
    EXPECT_EQ(cells[GridColumn(ui::JobColumn::SaveAs)], "PNG");
    EXPECT_EQ(cells[GridColumn(ui::JobColumn::Status)], "Waiting");
  }
  EXPECT_EQ(*jobs.Row(1), before[1]);
  EXPECT_EQ(GridRow(2), unselected_row);
  EXPECT_EQ(window->SelectedJobRows(), (std::vector<int>{0, 2})) << "the selection stays for the next change";

  // The results are named after the settings the jobs have now.
  ASSERT_TRUE(RunToEnd());
  // The names carry the slope as typed, "2,5", and the extension of the format chosen, although
  // the pictures read are bitmaps; the job that was not selected still gets its default name.
  EXPECT_TRUE(fs::exists(dir / "a_FI_SLOPE_2,5_LIN_SS_0,01_KOG_.png"));
  EXPECT_TRUE(fs::exists(dir / "c_FI_SLOPE_2,5_LIN_SS_0,01_KOG_.png"));
  EXPECT_TRUE(fs::exists(DefaultResult(files[1])));
}

// Follows the button through each state in turn: no job, a selection, a run, the run's end, and a
// cleared list.
TEST_F(WindowTest, ApplyToSelectedWaitsForASelectionAndIsDisabledDuringARun) {
  LineGate& held = OpenHeldAt("Calculating visual appearance...");
  TempDir dir;
  const QString picture = WriteBitmap(dir, "x.bmp", 6, 4, 1);
  auto* apply = Control<QPushButton>("applica");
  EXPECT_EQ(apply->text(), "Apply to selected");
  EXPECT_FALSE(apply->isEnabled()) << "no job to apply to";
  AddImages({picture, picture});
  auto* grid = Control<QTableView>("tabella");
  SelectRows(grid, {1});
  EXPECT_TRUE(apply->isEnabled());

  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  EXPECT_FALSE(apply->isEnabled()) << "the run reads the rows as it reaches them";
  ASSERT_TRUE(held.WaitUntilHeld(std::chrono::seconds(60)));
  Type("parametro2", "3");
  // A click on a disabled button does nothing, so the slope of 3 waiting in the form must not
  // reach the job, which keeps 5.
  apply->click();
  EXPECT_EQ(jobs.Row(1)->InverseSlope, InverseSlopeFromSlope(5));
  held.Release();
  // The end may have been signalled before this line, and wait answers only to a new signal, so
  // the count is looked at first.
  ASSERT_TRUE(ended.count() > 0 || ended.wait(60'000));
  EXPECT_TRUE(apply->isEnabled()) << "once the run has ended";
  // The form still holds 3 and row 1 is still selected, so the same click now takes effect.
  apply->click();
  EXPECT_EQ(jobs.Row(1)->InverseSlope, InverseSlopeFromSlope(3));

  Click("eliminalista");
  EXPECT_FALSE(apply->isEnabled()) << "the selected row holds no job any more";
}

}  // namespace
}  // namespace orvex::testing
