#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QSettings>
#include <QStringList>

#include "engine/job_table.h"
#include "test_images.h"
#include "ui/job_columns.h"
#include "ui/main_window.h"
#include "ui/user_dialogs.h"

namespace orvex::testing {

struct ShownMessage {
  ui::MessageKind kind;
  QString text;
};

// Answers the window's dialogs from a script and records what it was asked.
class FakeDialogs final : public ui::UserDialogs {
 public:
  QStringList ChoosePictures(QWidget*) override;
  void ShowMessage(QWidget*, ui::MessageKind kind, const QString& text) override;
  bool Confirm(QWidget*, const QString&) override;
  // Recorded among `messages` too, as the information box it is.
  bool OfferToOpenFolder(QWidget*, const QString& text, const QString& folder) override;
  void OpenFolder(const QString& folder) override;

  std::deque<QStringList> picks;  // one entry per use of the open-picture dialog
  int dialogs_opened = 0;
  std::vector<ShownMessage> messages;
  bool confirm_answer = true;
  int confirmations = 0;
  std::function<void()> on_confirm;
  QStringList offered_folders;
  bool open_folder_answer = false;
  QStringList opened_folders;
};

// The system's clock until a test stops it; then it moves only when the test moves it.
// Read from the run's thread as well as the window's.
class TestClock final : public Clock {
 public:
  Reading Now() const override;
  void Stop();
  void Advance(std::chrono::seconds by);

 private:
  mutable std::mutex mutex_;
  std::optional<Reading> stopped_at_;
};

// Holds a run's worker at the first log line equal to `line` until Release() is called
// or the run is cancelled (at most 20 seconds), so a test can act while an image is in
// progress.
class LineGate {
 public:
  explicit LineGate(std::string line) : line_(std::move(line)) {}
  ui::BatchRunner::LineTap Tap();
  [[nodiscard]] bool WaitUntilHeld(std::chrono::seconds timeout);
  void Release();
  // True when the hold ended by itself, neither released nor cancelled.
  [[nodiscard]] bool GaveUp();

 private:
  std::string line_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  bool gave_up_ = false;
};

// Processes events until `done` holds; false after `timeout`.
bool ProcessEventsUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The jobs' file names, in order.
QStringList JobFiles(const JobTable& jobs);
// A photo-like bitmap `name` in `dir`, its path.
QString WriteBitmap(const TempDir& dir, const std::string& name, int width, int height, unsigned seed);
// The result name of a job added with the window's initial settings under a comma locale.
std::filesystem::path DefaultResult(const QString& source);

// The grid's columns as Tcodice::GridCell counts them: the job numbers, then the model's.
inline constexpr int kGridColumns = 1 + ui::kJobColumnCount;
constexpr int GridColumn(ui::JobColumn column) { return 1 + static_cast<int>(column); }

QLocale CommaLocale();  // Italian: decimal comma, as the design's texts are written
QLocale DotLocale();    // English (United States)

class WindowTest : public ::testing::Test {
 protected:
  // Every test starts from the default settings: what one keeps (the pixel limit) is no
  // other's business. gui_test_main keeps them away from the user's own.
  void SetUp() override {
    QSettings().clear();
    Open(CommaLocale());
  }
  void Open(const QLocale& locale, ui::BatchRunner::LineTap tap = {});
  // Opens the window with its runs held at the first log line equal to `line`.
  LineGate& OpenHeldAt(const std::string& line, const QLocale& locale = CommaLocale());

  template <typename Widget>
  Widget* Control(const char* name) const {
    auto* widget = window->findChild<Widget*>(QString::fromLatin1(name));
    if (!widget) ADD_FAILURE() << "no control named " << name;
    return widget;
  }

  // Presses "Add images" with `files` chosen in the dialog.
  void AddImages(const QStringList& files);
  void Click(const char* button);
  void Select(const char* radio_group, int item);
  void Type(const char* edit, const QString& text);
  [[nodiscard]] QStringList LogLines() const;
  [[nodiscard]] std::vector<QString> GridRow(int grid_row) const;
  // Presses Start and waits until the run has ended; false when it does not end.
  [[nodiscard]] bool RunToEnd();

  JobTable jobs;
  FakeDialogs dialogs;
  TestClock clock;
  std::unique_ptr<LineGate> gate;  // outlives the window, whose worker may be inside it
  std::unique_ptr<ui::Tcodice> window;
};

}  // namespace orvex::testing
