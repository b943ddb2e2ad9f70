/*
 * Drives the main window from tests: dialog answers come from a script, time can be frozen, a
 * run's worker can be held at a chosen log line, and controls are worked by object name. Dialog
 * answers must be set up before the click that asks for them, because the fakes answer at once.
 * The clock and the gate guard their state with a mutex, as threads share them; the fake dialogs
 * have no lock.
 */
#include "window_test_support.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include "test_images.h"
#include "ui/radio_group.h"

namespace orvex::testing {

QStringList JobFiles(const JobTable& jobs) {
  QStringList files;
  for (int i = 0; i < jobs.JobCount(); ++i) files.append(QString::fromStdString(jobs.Row(i)->FileName));
  return files;
}

QString WriteBitmap(const TempDir& dir, const std::string& name, int width, int height, unsigned seed) {
  const std::filesystem::path path = dir / name;
  WriteFile(path, HandMadeBmp24(width, height, PhotoLikePixels(width, height, seed)));
  return QString::fromStdString(path.string());
}

std::filesystem::path DefaultResult(const QString& source) {
  std::filesystem::path path = source.toStdString();
  return path.parent_path() / (path.stem().string() + "_FI_SLOPE_5_WPGW_SS_0,01.bmp");
}

QStringList FakeDialogs::ChoosePictures(QWidget*) {
  ++dialogs_opened;
  // With the script used up, the answer is no files, though the opening has been counted.
  if (picks.empty()) return {};
  QStringList files = picks.front();
  picks.pop_front();
  return files;
}

void FakeDialogs::ShowMessage(QWidget*, ui::MessageKind kind, const QString& text) {
  messages.push_back({kind, text});
}

bool FakeDialogs::Confirm(QWidget*, const QString&) {
  ++confirmations;
  // Runs before the answer is read, so the hook can still change confirm_answer.
  if (on_confirm) on_confirm();
  return confirm_answer;
}

bool FakeDialogs::OfferToOpenFolder(QWidget*, const QString& text, const QString& folder) {
  messages.push_back({ui::MessageKind::Information, text});
  offered_folders.append(folder);
  return open_folder_answer;
}

void FakeDialogs::OpenFolder(const QString& folder) { opened_folders.append(folder); }

Clock::Reading TestClock::Now() const {
  std::lock_guard lock(mutex_);
  return stopped_at_ ? *stopped_at_ : SystemClock().Now();
}

void TestClock::Stop() {
  const Reading now = SystemClock().Now();
  std::lock_guard lock(mutex_);
  stopped_at_ = now;
}

void TestClock::Advance(std::chrono::seconds by) {
  std::lock_guard lock(mutex_);
  // A clock that was never stopped ignores this, so Stop() comes first.
  if (!stopped_at_) return;
  stopped_at_->wall += by;
  stopped_at_->steady += by;
}

// The returned function points back to this gate, so the gate must outlive the runs that call it.
// held_ is never reset: only the first matching line holds, and later equal ones pass.
ui::BatchRunner::LineTap LineGate::Tap() {
  return [this](std::string_view line, const CancellationToken& cancel) {
    std::unique_lock lock(mutex_);
    if (held_ || line != line_) return;
    held_ = true;
    changed_.notify_all();
    // The token has no wake-up of its own, so a cancelled run is noticed by looking. A
    // hold that nothing ends lets the run go on, so a broken window fails its test
    // instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!released_ && !cancel.IsCancelled()) {
      if (std::chrono::steady_clock::now() > give_up) {
        gave_up_ = true;
        return;
      }
      // Waiting gives up the mutex, which lets Release() and WaitUntilHeld() take it.
      changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
  };
}

bool LineGate::WaitUntilHeld(std::chrono::seconds timeout) {
  std::unique_lock lock(mutex_);
  // held_ stays true after the hold ends, so a late caller still gets true at once.
  return changed_.wait_for(lock, timeout, [this] { return held_; });
}

bool LineGate::GaveUp() {
  std::lock_guard lock(mutex_);
  return gave_up_;
}

void LineGate::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the time, so one that already holds succeeds without processing
  // any event.
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

QLocale CommaLocale() { return QLocale(QLocale::Italian, QLocale::Italy); }
QLocale DotLocale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

void WindowTest::Open(const QLocale& locale, ui::BatchRunner::LineTap tap) {
  // Assignment alone would build the new window while the old one still existed; the reset keeps
  // the two from overlapping.
  window.reset();
  window = std::make_unique<ui::Tcodice>(ui::WindowServices{jobs, dialogs, clock, locale, std::move(tap)});
}

LineGate& WindowTest::OpenHeldAt(const std::string& line, const QLocale& locale) {
  // The window goes before its gate is replaced, since its worker may be waiting on the old gate's
  // mutex.
  window.reset();
  gate = std::make_unique<LineGate>(line);
  Open(locale, gate->Tap());
  return *gate;
}

void WindowTest::AddImages(const QStringList& files) {
  dialogs.picks.push_back(files);
  Click("nuovaimg");
}

void WindowTest::Click(const char* button) {
  if (auto* b = Control<QPushButton>(button)) b->click();
}

void WindowTest::Select(const char* radio_group, int item) {
  if (auto* group = Control<ui::RadioGroup>(radio_group)) group->Item(item)->click();
}

void WindowTest::Type(const char* edit, const QString& text) {
  if (auto* e = Control<QLineEdit>(edit)) e->setText(text);
}

QStringList WindowTest::LogLines() const {
  const QString text = Control<QPlainTextEdit>("msg")->toPlainText();
  // Splitting an empty text would give one empty string, so an empty log would count as one line.
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

std::vector<QString> WindowTest::GridRow(int grid_row) const {
  std::vector<QString> cells;
  for (int column = 0; column < kGridColumns; ++column) cells.push_back(window->GridCell(grid_row, column));
  return cells;
}

bool WindowTest::RunToEnd() {
  // The spy is attached before the click so that a run ending within the click is counted. wait()
  // only notices a later signal, hence the count is looked at first; the limit is 60 seconds.
  QSignalSpy ended(window.get(), &ui::Tcodice::RunEnded);
  Click("esegui");
  return ended.count() > 0 || ended.wait(60'000);
}

}  // namespace orvex::testing
