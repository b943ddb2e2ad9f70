/*
 * Checks the main window as a user meets it: its starting state, its keyboard handling and its
 * geometry. Controls are found by object name and compared with tables of expected texts, tab
 * stops and rectangles. Keyboard tests first make the window active, then send each key to the
 * widget that holds the focus and name the place where it lands. Geometry tests resize the window,
 * let the event loop settle the layout, and pass the form to a shared check that looks at every
 * pair of named controls and radio items for overlaps and at captions for cut-off text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>

#include "ui/radio_group.h"
#include "ui/window_layout.h"
#include "window_test_support.h"

namespace orvex::testing {
namespace {

using ui::RadioGroup;

// One locale with the text the Alfa box must show in it and the number a job must get from that
// text; the two cases differ in the decimal separator alone.
struct LocaleCase {
  const char* name;
  QLocale locale;
  const char* alfa_text;
  float alfa;
};

class InitialStateTest : public WindowTest, public ::testing::WithParamInterface<LocaleCase> {};

// Reads every starting text and state, then adds an image without touching the form. The job can
// only come out right if the defaults shown are also read back correctly in the same locale.
TEST_P(InitialStateTest, ControlsStartAsDesignedAndTheDefaultsMakeAJob) {
  Open(GetParam().locale);
  EXPECT_EQ(window->windowTitle(), "Orvex v. 5.5");
  EXPECT_EQ(window->objectName(), "codice");

  EXPECT_EQ(Control<QPushButton>("esegui")->text(), "Start");
  EXPECT_TRUE(Control<QPushButton>("esegui")->isEnabled());
  EXPECT_EQ(Control<QPushButton>("nuovaimg")->text(), "Add images");
  EXPECT_EQ(Control<QPushButton>("eliminalista")->text(), "Clear list");

  const struct {
    const char* name;
    QString title;
    QStringList items;
    int selected;
  } groups[] = {{"punti", "Subset", {"Full Image", "Sub-sampled"}, 0},
                {"soglia", "Shape", {"Sign", "Slope"}, 1},
                {"scala", "Scaling", {"Linear", "WP+GW"}, 1}};
  for (const auto& group : groups) {
    SCOPED_TRACE(group.name);
    auto* radio = Control<RadioGroup>(group.name);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->title(), group.title);
    // Fatal on a mismatch, because the loop below uses the group's own count to index the expected
    // items.
    ASSERT_EQ(radio->ItemCount(), group.items.size());
    for (int i = 0; i < radio->ItemCount(); ++i) EXPECT_EQ(radio->Item(i)->text(), group.items[i]);
    EXPECT_EQ(radio->ItemIndex(), group.selected);
  }

  EXPECT_EQ(Control<QLineEdit>("parametro1")->text(), "8");
  // The box is disabled while Full Image is selected, yet it keeps its 8 for when Sub-sampled is
  // chosen.
  EXPECT_FALSE(Control<QLineEdit>("parametro1")->isEnabled());
  EXPECT_EQ(Control<QLabel>("Labelp1")->text(), "No parameter");
  EXPECT_EQ(Control<QLineEdit>("parametro2")->text(), "5");
  EXPECT_TRUE(Control<QLineEdit>("parametro2")->isEnabled());
  EXPECT_EQ(Control<QLabel>("Labelp2")->text(), "Slope:");
  EXPECT_EQ(Control<QLineEdit>("a")->text(), GetParam().alfa_text);
  EXPECT_EQ(Control<QCheckBox>("gw")->text(), "Keep Original Gray");
  EXPECT_FALSE(Control<QCheckBox>("gw")->isChecked());
  auto* format = Control<QComboBox>("formato");
  // Fatal for the same reason as in the groups: the loop indexes six expected names by the box's
  // own count.
  ASSERT_EQ(format->count(), 6);
  const QStringList formats = {"Same", "BMP", "PNG", "JPEG", "TIFF", "WebP"};
  for (int i = 0; i < format->count(); ++i) EXPECT_EQ(format->itemText(i), formats[i]);
  EXPECT_EQ(format->currentIndex(), 0);
  EXPECT_EQ(Control<QLineEdit>("qualita")->text(), "95");
  EXPECT_TRUE(Control<QLineEdit>("qualita")->isEnabled());

  const std::pair<const char*, const char*> captions[] = {
      {"GroupBox1", "Subset selection"}, {"GroupBox2", "Chromatic comparison"},
      {"GroupBox3", "Chromatic/Spatial Comparison"}, {"GroupBox4", "Dyn. Tone Repr. Scaling"},
      {"GroupBox5", "Distance"}};
  for (const auto& [name, caption] : captions) EXPECT_EQ(Control<QGroupBox>(name)->title(), caption);
  const std::pair<const char*, const char*> labels[] = {
      {"Label2", "Progress bar:"}, {"Label3", "I"}, {"Label4", "R"}, {"Label5", "O"}, {"Label9", "Alfa:"},
      {"Label10", "Save as:"}, {"Label11", "Quality:"}};
  for (const auto& [name, caption] : labels) EXPECT_EQ(Control<QLabel>(name)->text(), caption);

  auto* progress = Control<QProgressBar>("globale");
  EXPECT_EQ(progress->minimum(), 0);
  EXPECT_EQ(progress->maximum(), 100);
  EXPECT_EQ(progress->value(), 0);
  EXPECT_TRUE(Control<QPlainTextEdit>("msg")->isReadOnly());
  EXPECT_TRUE(LogLines().isEmpty());

  // The name only has to become a row of the job list; no run is started on it.
  AddImages({"/pics/lake.bmp"});
  ASSERT_EQ(jobs.JobCount(), 1);
  EXPECT_FLOAT_EQ(jobs.Row(0)->Alfa, GetParam().alfa);
  // Slope 5 is stored as its inverse, 1 / 5 = 0.2.
  EXPECT_EQ(jobs.Row(0)->InverseSlope, 0.2f);
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Locales, InitialStateTest,
                         ::testing::Values(LocaleCase{"comma", CommaLocale(), "0,01", 0.01f},
                                           LocaleCase{"dot", DotLocale(), "0.01", 0.01f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The patterns are searched with the character that follows them, so "*.tif " is not satisfied by
// "*.tiff ". For the same reason "*.avif)" has to be the last pattern in its filter.
TEST(OpenPictureDialog, OffersEveryReadableFormatThenBitmapsThenAnyFile) {
  const QStringList filters = ui::PictureNameFilters();
  ASSERT_EQ(filters.size(), 3);
  EXPECT_TRUE(filters[0].startsWith("Images (")) << filters[0].toStdString();
  for (const char* pattern : {"*.jpg ", "*.jpeg ", "*.png ", "*.tif ", "*.tiff ", "*.webp ", "*.heic ", "*.heif ",
                              "*.avif)", "*.bmp "})
    EXPECT_TRUE(filters[0].contains(pattern)) << pattern;
  EXPECT_EQ(filters[1], "Bitmaps (*.bmp)");
  EXPECT_EQ(filters[2], "All files (*)");
}

TEST_F(WindowTest, GridHasAHeaderRowANumberColumnAndRoomForEveryJob) {
  auto* grid = Control<QTableView>("tabella");
  ASSERT_NE(grid, nullptr);
  const std::vector<QString> header = {"", "File name", "Subset selection", "Sub-sampling",
                                       "Shape of chr. comp.", "Slope", "Scaling", "Distance", "Alfa",
                                       "Save as", "Status"};
  // The first, empty entry stands for the number column, so the list has eleven texts for the
  // model's ten columns.
  EXPECT_EQ(GridRow(0), header);
  EXPECT_EQ(grid->model()->columnCount(), 10);  // the number column is the vertical header
  // The model has a row for every job the list can hold, even while it is empty.
  EXPECT_EQ(grid->model()->rowCount(), ui::kJobListCapacity);

  // The design's widths and the result format's; the file name's is its least, as it
  // takes the grid's spare width.
  const int widths[] = {30, 254, 105, 33, 94, 36, 52, 89, 54, 70};
  EXPECT_EQ(grid->verticalHeader()->width(), widths[0]);
  // Only a lower bound, since this column also takes the width the others leave.
  EXPECT_GE(grid->horizontalHeader()->sectionSize(0), widths[1]);
  // The widths count the number column as 0, so each is one ahead of the header's sections:
  // widths[2], 105, belongs to section 1. The last one checked is section 8, "Save as".
  for (int column = 2; column < 10; ++column)
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(column - 1), widths[column]) << column;
  EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 20);
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
  EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

// Focus moves only inside the active window. The offscreen platform activates a shown
// window through the event queue, so right after show() QApplication::focusWidget() is
// still null and keys go nowhere; QWidget::activateWindow() is queued the same way and
// does not help. QTest::qWaitForWindowActive waits for that activation, after which focus
// moves as on a desktop. (QApplication::setActiveWindow would work too, but it goes round
// the platform and is on its way out of Qt 6.)
class WindowKeyboardTest : public WindowTest {
 protected:
  // ASSERT_TRUE returns from the function it stands in, so a failure here ends this helper and the
  // calling test goes on to its next line.
  void ShowActive(bool maximized = false) {
    if (maximized)
      window->showMaximized();
    else
      window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Goes to the focused widget, as a real key press would; the window itself gets it when nothing
  // has the focus.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), key, modifiers);
  }
  // Shift+Tab, as a keyboard sends it.
  void PressBacktab() { Press(Qt::Key_Backtab, Qt::ShiftModifier); }

  // Where the focus is, a radio item named by its group and its index.
  static std::string FocusName() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return "(none)";
    // Radio items carry no object name, so they are told apart through their parent group: the
    // second item of "punti" becomes "punti/1".
    if (auto* group = qobject_cast<RadioGroup*>(focus->parentWidget())) {
      for (int i = 0; i < group->ItemCount(); ++i)
        if (group->Item(i) == focus) return group->objectName().toStdString() + "/" + std::to_string(i);
    }
    // An unnamed stop would be a fault; its class says which.
    return focus->objectName().isEmpty() ? focus->metaObject()->className()
                                         : focus->objectName().toStdString();
  }
};

// Opens a new window for each state, since the first focus can be observed only once per window.
TEST_F(WindowKeyboardTest, TheWindowOpensWithTheFocusOnStart) {
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximized" : "at its own size");
    Open(CommaLocale());
    ShowActive(maximized);
    EXPECT_EQ(FocusName(), "esegui");
  }
}

// A state of the form and the tab stops it must lead to. The three numbers are item indexes in the
// Subset, Shape and Scaling groups.
struct ChainCase {
  const char* name;
  int subset;
  int shape;
  int scaling;
  std::vector<std::string> stops;  // from Start on
  bool job_selected = false;        // "Apply to selected" takes a stop only then
};

class TabChainTest : public WindowKeyboardTest, public ::testing::WithParamInterface<ChainCase> {};

// Walks one full round in each direction and compares the whole list at once, so a failure shows
// the complete order rather than the first wrong stop.
TEST_P(TabChainTest, TabWalksTheDesignedStopsAroundAndShiftTabWalksThemBack) {
  const ChainCase& c = GetParam();
  Select("punti", c.subset);
  Select("soglia", c.shape);
  Select("scala", c.scaling);
  if (c.job_selected) {
    AddImages({"/p/a.bmp"});
    auto* grid = Control<QTableView>("tabella");
    // Selected through the model rather than by a click, which leaves the focus where it is.
    grid->selectionModel()->select(grid->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  ShowActive();
  Control<QWidget>("esegui")->setFocus();

  std::vector<std::string> forwards;
  // As many presses as there are stops, so the last press must come back to Start.
  for (std::size_t i = 0; i < c.stops.size(); ++i) {
    Press(Qt::Key_Tab);
    forwards.push_back(FocusName());
  }
  // The focus is read after each press, so the list begins at the second stop and ends with Start:
  // stops A, B, C are expected as B, C, A.
  std::vector<std::string> expected(c.stops.begin() + 1, c.stops.end());
  expected.push_back(c.stops.front());
  EXPECT_EQ(forwards, expected);

  Control<QWidget>("esegui")->setFocus();
  std::vector<std::string> backwards;
  for (std::size_t i = 0; i < c.stops.size(); ++i) {
    PressBacktab();
    backwards.push_back(FocusName());
  }
  // Going back from Start meets the last stop first and Start last, which is the table reversed
  // with no rotation: C, B, A.
  EXPECT_EQ(backwards, std::vector<std::string>(c.stops.rbegin(), c.stops.rend()));
}

// A radio group counts as one stop, at its selected item, and disabled boxes drop out. That gives
// 14 stops by default, 15 with the factor box, 13 without the slope box, and 15 when the apply
// button is enabled.
INSTANTIATE_TEST_SUITE_P(
    Window, TabChainTest,
    ::testing::Values(
        ChainCase{"FactorDisabled", 0, 1, 1,
                  {"esegui", "nuovaimg", "punti/0", "soglia/1", "parametro2", "eliminalista", "formato",
                   "qualita", "tabella", "msg", "scala/1", "a", "gw", "pixelLimit"}},
        ChainCase{"FactorEnabled", 1, 1, 1,
                  {"esegui", "nuovaimg", "punti/1", "parametro1", "soglia/1", "parametro2", "eliminalista",
                   "formato", "qualita", "tabella", "msg", "scala/1", "a", "gw", "pixelLimit"}},
        ChainCase{"SlopeDisabled", 0, 0, 0,
                  {"esegui", "nuovaimg", "punti/0", "soglia/0", "eliminalista", "formato", "qualita", "tabella",
                   "msg", "scala/0", "a", "gw", "pixelLimit"}},
        ChainCase{"ApplyEnabled", 0, 1, 1,
                  {"esegui", "nuovaimg", "punti/0", "soglia/1", "parametro2", "eliminalista", "applica", "formato",
                   "qualita", "tabella", "msg", "scala/1", "a", "gw", "pixelLimit"},
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows the focus and the selection together, then separates them in two ways, by code and by an
// unfinished click, to show that Tab goes by the selection.
TEST_F(WindowKeyboardTest, ArrowKeysMoveARadioSelectionAndTheTabStopFollowsIt) {
  auto* subset = Control<RadioGroup>("punti");
  auto* shape = Control<RadioGroup>("soglia");
  auto* factor = Control<QLineEdit>("parametro1");
  auto* slope = Control<QLineEdit>("parametro2");
  ShowActive();
  Control<QWidget>("nuovaimg")->setFocus();

  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "punti/0");
  // An arrow key inside the group moves the focus and the selection in one step, and the window
  // reacts to the new selection.
  Press(Qt::Key_Down);
  EXPECT_EQ(FocusName(), "punti/1");
  EXPECT_EQ(subset->ItemIndex(), 1);
  EXPECT_TRUE(factor->isEnabled()) << "the Subset handler ran";
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "parametro1");
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "soglia/1");
  Press(Qt::Key_Up);
  EXPECT_EQ(FocusName(), "soglia/0");
  EXPECT_EQ(shape->ItemIndex(), 0);
  EXPECT_FALSE(slope->isEnabled()) << "the Shape handler ran";

  // Choosing the full image selects Slope by code, while Sign is the item that last had
  // the focus: the next Tab into the group must still land on the selection.
  PressBacktab();
  // Two steps back are needed, because the factor box, enabled by Sub-sampled, lies between the
  // two groups.
  PressBacktab();
  EXPECT_EQ(FocusName(), "punti/1");
  // Back to Full Image, which disables the factor box; the next Tab therefore goes straight to the
  // Shape group.
  Press(Qt::Key_Up);
  EXPECT_EQ(subset->ItemIndex(), 0);
  EXPECT_EQ(shape->ItemIndex(), 1);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "soglia/1");
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "parametro2");

  // A press on an item that is released off it takes the focus but not the selection;
  // leaving and coming back lands on the selection again.
  auto* scaling = Control<RadioGroup>("scala");
  QRadioButton* linear = scaling->Item(0);
  QTest::mousePress(linear, Qt::LeftButton, {}, linear->rect().center());
  // Qt checks a button on release only when the pointer is still over it, and (-5, -5) is outside.
  QTest::mouseRelease(linear, Qt::LeftButton, {}, QPoint(-5, -5));
  // Both must hold before the next presses mean anything: the focus is on item 0 while the
  // selection is still on item 1.
  ASSERT_EQ(FocusName(), "scala/0");
  ASSERT_EQ(scaling->ItemIndex(), 1);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "a");
  PressBacktab();
  EXPECT_EQ(FocusName(), "scala/1");
}

TEST_F(WindowKeyboardTest, BelowTheDesignSizeTheFormScrollsToTheControlTabReaches) {
  ShowActive();
  window->resize(400, 300);
  // Lets the resize and the new scroll range take effect before positions are read.
  QApplication::processEvents();
  const QWidget* viewport = window->findChild<QScrollArea*>()->viewport();
  const QWidget* keep_gray = Control<QWidget>("gw");
  const auto in_view = [&] {
    // The whole control must lie inside the viewport; a partly visible one does not count.
    return viewport->rect().contains(QRect(keep_gray->mapTo(viewport, QPoint(0, 0)), keep_gray->size()));
  };
  // If the control were visible from the start, the final check would pass without any scrolling.
  ASSERT_FALSE(in_view());
  Control<QWidget>("a")->setFocus();

  Press(Qt::Key_Tab);
  ASSERT_EQ(FocusName(), "gw");
  EXPECT_TRUE(in_view());
}

// In a table view Tab can also step from cell to cell, which would hold the keyboard user through
// every row; here it has to leave on the first press.
TEST_F(WindowKeyboardTest, TabLeavesTheGridAtOnceAndArrowKeysStillMoveInsideIt) {
  AddImages({"/p/a.bmp", "/p/b.bmp", "/p/c.bmp"});
  auto* grid = Control<QTableView>("tabella");
  ShowActive();
  grid->setFocus();
  // A known starting cell, so that one Down and one Right must end at row 1, column 1.
  grid->setCurrentIndex(grid->model()->index(0, 0));

  Press(Qt::Key_Down);
  Press(Qt::Key_Right);
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(grid->currentIndex().column(), 1);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusName(), "msg");
  PressBacktab();
  EXPECT_EQ(FocusName(), "tabella");
  PressBacktab();
  EXPECT_EQ(FocusName(), "qualita");
}

// Every control that shows text, with the rectangle it is given in form coordinates.
struct Placed {
  QWidget* widget;
  QRect rect;
};

// Collects the named controls and the radio items, which have no name, at any depth below the
// form. Rectangles are mapped to the form so that children of different parents can be compared.
std::vector<Placed> VisibleControls(QWidget* form) {
  std::vector<Placed> controls;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    const bool radio_item = qobject_cast<QRadioButton*>(w) != nullptr;
    // Visibility is judged relative to the form, so the answer does not depend on the form itself
    // being on screen.
    if ((w->objectName().isEmpty() && !radio_item) || !w->isVisibleTo(form)) continue;
    // Qt gives this prefix to the helper widgets it creates inside its own controls, such as a
    // scroll area's viewport.
    if (w->objectName().startsWith("qt_")) continue;
    controls.push_back({w, QRect(w->mapTo(form, QPoint(0, 0)), w->size())});
  }
  return controls;
}

// The large letters lie on their arrows, and the parameter controls lie on the boxes
// that frame the comparison and the scaling; any other overlap is a fault.
bool OverlapIsDesigned(const QWidget* x, const QWidget* y, const QWidget* form) {
  static const std::set<QString> frames = {"GroupBox3", "GroupBox4", "GroupBox5"};
  static const std::set<QString> laid_over = {"GroupBox1", "GroupBox2", "a", "scala", "gw"};
  static const std::set<std::pair<QString, QString>> letters = {
      {"Label3", "Label6"}, {"Label4", "Label7"}, {"Label5", "Label8"}};
  // Climbs to the ancestor directly below the form, so an item of "scala" counts as "scala". The
  // widget must be a descendant of the form, or the climb would run past the top.
  const auto top = [form](const QWidget* w) {
    while (w->parentWidget() != form) w = w->parentWidget();
    return w->objectName();
  };
  // The caller passes each pair once and in either order, so both are tried.
  for (const auto& [frame, other] : {std::pair{x, y}, std::pair{y, x}}) {
    if (frames.count(frame->objectName()) && laid_over.count(top(other))) return true;
    if (letters.count({frame->objectName(), other->objectName()})) return true;
  }
  return false;
}

// Where the style draws the caption of a radio button or a check box.
QRect TextAreaOf(QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
  return button->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                         &option, button);
}

// Every failure is reported without stopping, so one run lists all the faults of a size. Controls
// are held to the form's rectangle, to each other and to the room their own text needs.
void ExpectNothingOverlapsOrIsCutOff(QWidget* form) {
  const std::vector<Placed> controls = VisibleControls(form);
  // Guards against passing on an empty or nearly empty list, for instance if the names were lost.
  ASSERT_GT(controls.size(), 30u);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Placed& one = controls[i];
    // The text is added to the trace because radio items have no name to show.
    SCOPED_TRACE(one.widget->objectName().toStdString() + " " + one.widget->property("text").toString().toStdString());
    EXPECT_TRUE(form->rect().contains(one.rect)) << "outside the form";
    // Starting after i visits each pair once and never compares a control with itself.
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const Placed& other = controls[j];
      // A child lies within its parent by design, so nested controls are not overlaps.
      if (one.widget->isAncestorOf(other.widget) || other.widget->isAncestorOf(one.widget)) continue;
      if (OverlapIsDesigned(one.widget, other.widget, form)) continue;
      EXPECT_FALSE(one.rect.intersects(other.rect))
          << "overlaps " << other.widget->objectName().toStdString() << " "
          << other.widget->property("text").toString().toStdString();
    }
    // A caption that needs more room than the control has is cut off.
    if (qobject_cast<QLabel*>(one.widget) || qobject_cast<QPushButton*>(one.widget)) {
      // For labels and push buttons the size hint already includes the text and the margins, so it
      // is the full need.
      const QSize needed = one.widget->sizeHint();
      EXPECT_LE(needed.width(), one.rect.width());
      EXPECT_LE(needed.height(), one.rect.height());
    }
    // Push buttons are abstract buttons too, but were measured by their size hint above; this
    // leaves radio buttons and check boxes.
    if (auto* button = qobject_cast<QAbstractButton*>(one.widget); button && !qobject_cast<QPushButton*>(button)) {
      const QRect text_area = TextAreaOf(button);
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), text_area.width());
      EXPECT_LE(button->fontMetrics().height(), text_area.height());
      const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
      // The indicator can be taller than the text, so it is measured against the control's height
      // separately.
      EXPECT_LE(button->style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight),
                one.rect.height());
    }
    if (auto* group = qobject_cast<RadioGroup*>(one.widget)) {
      for (int i = 0; i < group->ItemCount(); ++i) {
        // Geometry is relative to the group, as are the caption's rectangle and rect(), so no
        // mapping is needed.
        const QRect item = group->Item(i)->geometry();
        EXPECT_FALSE(item.intersects(group->CaptionRect())) << "item " << i << " covers the caption";
        EXPECT_TRUE(group->rect().contains(item)) << "item " << i << " leaves the group";
      }
    }
    if (auto* box = qobject_cast<QGroupBox*>(one.widget)) {
      // The title does not get the full width of the frame, so 16 pixels are kept for the rest.
      EXPECT_LE(box->fontMetrics().horizontalAdvance(box->title()) + 16, one.rect.width());
    }
  }
}

// Compares chosen controls with their designed rectangles exactly, then runs the general check
// over all of them.
TEST_F(WindowTest, AtTheDesignSizeControlsSitWhereDesignedWithoutOverlapOrCutOff) {
  window->show();
  window->resize(ui::kDesignClientSize);
  QApplication::processEvents();
  QWidget* form = window->findChild<QWidget*>("form");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->size(), ui::kDesignClientSize);

  const std::pair<const char*, QRect> designed[] = {
      {"esegui", {16, 176, 1001, 25}}, {"nuovaimg", {16, 144, 129, 25}},
      {"eliminalista", {176, 144, 129, 25}}, {"tabella", {16, 232, 1001, 249}},
      {"msg", {16, 488, 1001, 225}}, {"globale", {88, 208, 929, 16}},
      {"GroupBox1", {200, 24, 137, 105}}, {"GroupBox3", {192, 8, 393, 129}},
      {"scala", {664, 24, 121, 49}}, {"a", {512, 72, 41, 21}}, {"gw", {664, 104, 121, 17}},
      {"formato", {376, 144, 89, 25}}, {"qualita", {536, 146, 33, 21}}, {"applica", {585, 144, 96, 25}},
      {"pixelLimit", {944, 96, 73, 21}}};
  for (const auto& [name, rect] : designed) {
    auto* w = Control<QWidget>(name);
    // Mapped to the form because the table is in form coordinates, while geometry() is relative to
    // each control's own parent.
    EXPECT_EQ(QRect(w->mapTo(form, QPoint(0, 0)), w->size()), rect) << name;
  }
  ExpectNothingOverlapsOrIsCutOff(form);
}

// Both sizes exceed the design's, so the extra room has to go to the grid and the log while the
// margins stay as they are.
TEST_F(WindowTest, GridAndLogGrowWithALargerWindowAndNothingIsCutOff) {
  window->show();
  for (const QSize size : {QSize(1280, 770), QSize(1920, 1050)}) {
    SCOPED_TRACE(size.width());
    window->resize(size);
    QApplication::processEvents();
    QWidget* form = window->findChild<QWidget*>("form");
    ASSERT_EQ(form->size(), size);
    const QRect grid = Control<QWidget>("tabella")->geometry();
    const QRect log = Control<QWidget>("msg")->geometry();
    // QRect::right() is the last column inside, left + width - 1. At a width of 1280 it must be
    // 1263, which leaves columns 1264 to 1279, a margin of 16 pixels.
    EXPECT_EQ(grid.right(), size.width() - 17);
    EXPECT_EQ(log.right(), size.width() - 17);
    EXPECT_EQ(log.bottom(), size.height() - 17);
    // 249 and 225 are the designed heights, so both parts have to gain and neither may take all
    // the extra height.
    EXPECT_GT(grid.height(), 249);
    EXPECT_GT(log.height(), 225);
    EXPECT_EQ(Control<QWidget>("esegui")->geometry().right(), size.width() - 17);
    ExpectNothingOverlapsOrIsCutOff(form);
  }
}

// Stop and the time left keep to the right end of the row above Start, a long estimate
// fits, and the file name column takes whatever width the other columns leave.
TEST_F(WindowTest, StopTheTimeLeftAndTheFileNameColumnKeepTheirPlacesAsTheWindowGrows) {
  window->show();
  // Set directly, so that the longest kind of text is measured without a run.
  Control<QLabel>("timeLeft")->setText("About 23 h 59 min left");
  for (const QSize size : {ui::kDesignClientSize, QSize(1280, 770), QSize(1920, 1050)}) {
    SCOPED_TRACE(size.width());
    window->resize(size);
    QApplication::processEvents();
    QWidget* form = window->findChild<QWidget*>("form");
    const QRect start = Control<QWidget>("esegui")->geometry();
    const QRect stop = Control<QWidget>("stop")->geometry();
    const QRect time_left = Control<QWidget>("timeLeft")->geometry();
    // With a width of 129, a left edge at right - 128 puts the right edge of Stop exactly on that
    // of Start.
    EXPECT_EQ(stop, QRect(start.right() - 128, 144, 129, 25));
    // A difference of 9 between the last column of one and the first column of the other leaves 8
    // free pixels.
    EXPECT_EQ(time_left.right(), stop.left() - 9);
    // The designed left edge of 176 plus the width of 129, less 1, gives 304 at every size.
    EXPECT_EQ(Control<QWidget>("eliminalista")->geometry().right(), 304) << "the row's left end as designed";
    ExpectNothingOverlapsOrIsCutOff(form);

    auto* grid = Control<QTableView>("tabella");
    EXPECT_GT(grid->horizontalHeader()->sectionSize(0), 254);
    // The sections together fill the viewport exactly, so there is neither a gap at the right nor
    // a need to scroll sideways.
    EXPECT_EQ(grid->horizontalHeader()->length(), grid->viewport()->width()) << "no spare width left over";
  }
  // A column the user widens takes its width from the file name, down to the design's.
  auto* header = Control<QTableView>("tabella")->horizontalHeader();
  // Measured at the last and widest size of the loop, where the file name column has width to
  // give.
  const int file_name = header->sectionSize(0);
  header->resizeSection(1, header->sectionSize(1) + 50);
  EXPECT_EQ(header->sectionSize(0), file_name - 50);
  // Far more than the spare width, so the file name column must stop at its least width of 254
  // instead of shrinking further.
  header->resizeSection(1, header->sectionSize(1) + 5000);
  EXPECT_EQ(header->sectionSize(0), 254);
}

// Both dimensions are smaller than the design's, yet the form keeps its full size; the scroll area
// around it makes up the difference.
TEST_F(WindowTest, BelowTheDesignSizeTheFormScrollsInsteadOfShrinking) {
  window->show();
  window->resize(921, 601);
  QApplication::processEvents();
  EXPECT_EQ(window->findChild<QWidget*>("form")->size(), ui::kDesignClientSize);
}

}  // namespace
}  // namespace orvex::testing
