#include "ui/main_window.h"

#include <algorithm>
#include <variant>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/locale_settings.h"
#include "engine/time_text.h"
#include "ui/design_fonts.h"
#include "ui/design_placement.h"
#include "ui/flow_arrow.h"
#include "ui/job_grid_model.h"
#include "ui/job_grid_view.h"
#include "ui/picture_paths.h"
#include "ui/preview_window.h"
#include "ui/radio_group.h"
#include "ui/time_left.h"
#include "ui/window_layout.h"

namespace orvex::ui {
namespace {

// The progress bar counts every image as this many steps, so that it moves within an image.
constexpr int kStepsPerImage = 100;

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The local files among dropped data; links to elsewhere are not jobs.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files.append(url.toLocalFile());
  return files;
}

}  // namespace

Tcodice::Tcodice(WindowServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      runner_(new BatchRunner(services_.jobs, services_.clock, services_.worker_line_tap, this)),
      grid_(new JobGridModel(services_.jobs, kJobListCapacity, this)),
      time_left_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("codice"));
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setLocale(services_.locale);
  setFont(FormFont());
  setGeometry(56, 116, 921, 601);

  // Below the design size the form scrolls instead of cutting its controls off.
  auto* scroll = new QScrollArea(this);
  // Not a stop of its own: it would take the opening focus from Start and add a stop
  // between the last control and the first. It still scrolls to the control that has
  // the focus.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  form_ = new QWidget;
  form_->setObjectName(QStringLiteral("form"));
  form_->setMinimumSize(kDesignClientSize);
  form_->setBackgroundRole(QPalette::Button);
  form_->setAutoFillBackground(true);
  form_->installEventFilter(this);
  scroll->setWidget(form_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  BuildControls();
  SetTabOrder();
  setAcceptDrops(true);

  connect(esegui, &QPushButton::clicked, this, &Tcodice::eseguiClick);
  connect(nuovaimg, &QPushButton::clicked, this, &Tcodice::nuovaimgClick);
  connect(eliminalista, &QPushButton::clicked, this, &Tcodice::eliminalistaClick);
  connect(stop_, &QPushButton::clicked, this, &Tcodice::StopRun);
  connect(runner_, &BatchRunner::LogLine, this, &Tcodice::OnLogLine, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ProgressChanged, this, &Tcodice::OnProgress, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageStarted, this, &Tcodice::OnImageStarted, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageProgress, this, &Tcodice::OnImageProgress, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageSaved, this, &Tcodice::OnImageSaved, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageFinished, this, &Tcodice::OnImageFinished, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::Ended, this, &Tcodice::OnRunEnded);

  // Between the image's own steps the estimate still counts down.
  time_left_timer_->setInterval(1000);
  connect(time_left_timer_, &QTimer::timeout, this, &Tcodice::ShowTimeLeft);

  auto* remove = new QShortcut(QKeySequence::Delete, tabella, nullptr, nullptr, Qt::WidgetShortcut);
  connect(remove, &QShortcut::activated, this, &Tcodice::RemoveSelectedJobs);
  // A click on a job, or Enter, opens the preview; from then on it follows the selection
  // however it moves. Moves the user did not ask for (the grid's first current row when
  // it takes the focus, the row after a deletion) open nothing.
  connect(tabella, &QTableView::clicked, this, [this] { PreviewSelectedJob(true); });
  connect(tabella, &QTableView::activated, this, [this] { PreviewSelectedJob(true); });
  connect(tabella->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { PreviewSelectedJob(false); });
}

Tcodice::~Tcodice() {
  // The worker reports to this window: it must be gone before the window's members are.
  disconnect(runner_, nullptr, this, nullptr);
  runner_->Cancel();
  runner_->Wait();
}

void Tcodice::BuildControls() {
  QWidget* form = form_;
  parameters_ = ParameterForm::Build(form, services_.locale);

  PlaceFlowStep(form, "Label3", QStringLiteral("I"), 144, "Label6", 128);
  PlaceFlowStep(form, "Label4", QStringLiteral("R"), 600, "Label7", 592);
  PlaceFlowStep(form, "Label5", QStringLiteral("O"), 808, "Label8", 800);

  const GrowingControls placed = LayOutGrowingControls(kDesignClientSize);
  esegui = Place(new QPushButton(QStringLiteral("Start"), form), "esegui", 16, 176, 1001, 25);
  nuovaimg = Place(new QPushButton(QStringLiteral("Add images"), form), "nuovaimg", 16, 144, 129, 25);
  eliminalista = Place(new QPushButton(QStringLiteral("Clear list"), form), "eliminalista", 176, 144, 129, 25);
  stop_ = new QPushButton(QStringLiteral("Stop"), form);
  stop_->setObjectName(QStringLiteral("stop"));
  stop_->setGeometry(placed.stop);
  stop_->setEnabled(false);
  stop_->setToolTip(QStringLiteral("End the run now; the image in progress is not saved."));
  time_left_ = new QLabel(form);
  time_left_->setObjectName(QStringLiteral("timeLeft"));
  time_left_->setGeometry(placed.time_left);
  time_left_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  Label2 = PlaceLabel(form, "Label2", QStringLiteral("Progress bar:"), 16, 208);
  Label2->setMinimumHeight(16);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label2->adjustSize();
  globale = Place(new QProgressBar(form), "globale", 88, 208, 929, 16);
  globale->setRange(0, 100);
  globale->setValue(0);
  globale->setTextVisible(false);

  tabella = Place(new JobGridView(grid_, form), "tabella", 16, 232, 1001, 249);
  msg = Place(new QPlainTextEdit(form), "msg", 16, 488, 1001, 225);
  msg->setReadOnly(true);
  msg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void Tcodice::SetTabOrder() {
  QList<QWidget*> chain;
  const auto add_items = [&chain](const RadioGroup* group) {
    for (int i = 0; i < group->ItemCount(); ++i) chain.append(group->Item(i));
  };
  chain.append({esegui, stop_, nuovaimg});
  add_items(parameters_.subset);
  chain.append(parameters_.factor);
  add_items(parameters_.shape);
  chain.append({parameters_.slope, eliminalista, parameters_.format, parameters_.quality, tabella, msg});
  add_items(parameters_.scaling);
  chain.append({parameters_.alfa, parameters_.keep_gray});
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  // The design opens with the focus on Start. Given before the window is shown, it is
  // where the first activation puts the focus, maximized or not, instead of whichever
  // stop the creation order happens to put first.
  esegui->setFocus();
}

bool Tcodice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Resize) {
    const GrowingControls placed = LayOutGrowingControls(form_->size());
    esegui->setGeometry(placed.esegui);
    globale->setGeometry(placed.globale);
    tabella->setGeometry(placed.tabella);
    msg->setGeometry(placed.msg);
    stop_->setGeometry(placed.stop);
    time_left_->setGeometry(placed.time_left);
  }
  return QWidget::eventFilter(watched, event);
}

QString Tcodice::GridCell(int row, int column) const {
  if (row == 0) {
    return column == 0 ? QString() : grid_->headerData(column - 1, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  if (column == 0) return grid_->headerData(row - 1, Qt::Vertical, Qt::DisplayRole).toString();
  return grid_->index(row - 1, column - 1).data().toString();
}

bool Tcodice::IsRunning() const { return runner_->IsRunning(); }

void Tcodice::eseguiClick() {
  if (runner_->IsRunning()) return;
  run_settings_ = BatchSettings{};
  ApplyLocale(services_.locale, run_settings_);
  run_started_ = services_.clock.Now().steady;
  stop_requested_ = false;
  last_started_ = -1;
  cleared_through_ = -1;
  results_folder_.clear();
  // Every job of the list runs again, done or not.
  grid_->ResetStatuses();
  time_left_->clear();
  esegui->setEnabled(false);
  stop_->setEnabled(true);
  time_left_timer_->start();
  runner_->Start(run_settings_);
}

void Tcodice::StopRun() {
  if (!runner_->IsRunning()) return;
  stop_requested_ = true;
  stop_->setEnabled(false);
  runner_->Cancel();
}

std::optional<FormSettings> Tcodice::ReadSettingsOrSay() {
  auto read = parameters_.Read();
  if (const auto* problem = std::get_if<SettingProblem>(&read)) {
    services_.dialogs.ShowMessage(
        this, problem->kind == SettingProblem::Kind::Missing ? MessageKind::Information : MessageKind::Critical,
        problem->message);
    return std::nullopt;
  }
  return std::get<FormSettings>(std::move(read));
}

void Tcodice::nuovaimgClick() {
  // Refused before the dialog opens: files chosen for a job that cannot run would only
  // be lost.
  const std::optional<FormSettings> settings = ReadSettingsOrSay();
  if (!settings) return;
  AppendJobs(*settings, services_.dialogs.ChoosePictures(this));
}

void Tcodice::AddPaths(const QStringList& paths) {
  if (paths.isEmpty()) return;
  const std::optional<FormSettings> settings = ReadSettingsOrSay();
  if (!settings) return;
  const PicturePaths found = FindPictures(paths);
  for (const QString& line : found.passed_over) msg->appendPlainText(line);
  AppendJobs(*settings, found.pictures);
  if (!found.refused.isEmpty()) {
    services_.dialogs.ShowMessage(this, MessageKind::Warning,
                                  QStringLiteral("Left out, as they are not pictures Orvex can read:\n%1")
                                      .arg(found.refused.join(QLatin1Char('\n'))));
  } else if (found.pictures.isEmpty()) {
    services_.dialogs.ShowMessage(this, MessageKind::Information,
                                  QStringLiteral("No picture that Orvex can read is in:\n%1")
                                      .arg(paths.join(QLatin1Char('\n'))));
  }
}

void Tcodice::AppendJobs(const FormSettings& settings, const QStringList& files) {
  qsizetype added = 0;
  for (const QString& file : files) {
    ImageJob job = settings.job;
    job.FileName = file.toStdString();
    if (!grid_->AppendJob(job, settings.typed)) break;
    ++added;
  }
  if (added < files.size()) {
    services_.dialogs.ShowMessage(
        this, MessageKind::Warning,
        QStringLiteral("%1 of the %2 chosen files were left out: the list holds at most %3 images. "
                       "A run leaves the list as it is; only \"Clear list\" empties it to make room.")
            .arg(files.size() - added)
            .arg(files.size())
            .arg(kJobListCapacity));
  }
}

void Tcodice::eliminalistaClick() {
  grid_->ClearJobs();
  msg->clear();
  // The image in progress goes on, but it is no longer a job of the list; the rows the
  // run reaches next are whatever is added from now on.
  if (runner_->IsRunning()) cleared_through_ = std::max(last_started_, cleared_through_);
  PreviewSelectedJob(false);
}

void Tcodice::RemoveSelectedJobs() {
  // The run reads rows by their place in the list: moving them under it would make it
  // skip one job or do another twice.
  if (runner_->IsRunning()) return;
  std::vector<int> rows;
  const int count = grid_->JobCount();
  for (const QModelIndex& index : tabella->selectionModel()->selectedRows())
    if (index.row() < count) rows.push_back(index.row());
  if (rows.empty()) return;
  const int first = *std::min_element(rows.begin(), rows.end());
  grid_->RemoveJobs(rows);
  // The selection goes to the job that took the first removed one's place, or the new
  // last one, so Delete can be pressed again.
  tabella->clearSelection();
  const int left = services_.jobs.JobCount();
  if (left > 0) tabella->setCurrentIndex(grid_->index(std::min(first, left - 1), 0));
  PreviewSelectedJob(false);
}

void Tcodice::OnLogLine(const QString& line) { msg->appendPlainText(line); }

void Tcodice::OnProgress(int finished, int total) {
  // A maximum of 0 would turn the bar into a busy indicator; an empty run shows an empty bar.
  globale->setMaximum(std::max(total, 1) * kStepsPerImage);
  // Jobs added during the run go past the count the bar was set up with.
  globale->setValue(std::min(finished, total) * kStepsPerImage);
  ShowTimeLeft();
}

void Tcodice::OnImageStarted(int index) {
  last_started_ = index;
  if (ReportsOnListedJob(index)) SetStatus(index, {JobState::Running, 0, {}, {}, {}});
}

void Tcodice::OnImageProgress(int index, int percent) {
  globale->setValue(std::min(index * kStepsPerImage + percent, globale->maximum()));
  if (ReportsOnListedJob(index)) SetStatus(index, {JobState::Running, percent, {}, {}, {}});
  ShowTimeLeft();
}

void Tcodice::OnImageSaved(const SavedImage& image) {
  results_folder_ = QFileInfo(FromUtf8(image.result_path)).absolutePath().toStdString();
  if (ReportsOnListedJob(image.index)) {
    JobStatus status = grid_->Status(image.index);
    status.result_path = image.result_path;
    SetStatus(image.index, status);
  }
}

void Tcodice::OnImageFinished(int index, qint64 computation_seconds) {
  if (!ReportsOnListedJob(index)) return;
  JobStatus status = grid_->Status(index);
  status.state = JobState::Done;
  status.computation_time =
      FromUtf8(FormatDuration(std::chrono::seconds(computation_seconds), run_settings_.time_pattern));
  SetStatus(index, status);
}

void Tcodice::OnRunEnded() {
  const BatchResult& result = runner_->LastResult();
  esegui->setEnabled(true);
  stop_->setEnabled(false);
  time_left_timer_->stop();
  time_left_->clear();
  if (result.outcome == BatchOutcome::Failed) {
    const QString error = FromUtf8(result.error);
    if (ReportsOnListedJob(result.failed_index))
      SetStatus(result.failed_index, {JobState::Failed, 0, {}, error, {}});
    msg->appendPlainText(QStringLiteral("Failed: %1").arg(error));
    services_.dialogs.ShowMessage(this, MessageKind::Critical, error);
  } else if (result.outcome == BatchOutcome::Cancelled) {
    // The image in progress was abandoned: its job waits for the next run.
    if (last_started_ >= 0 && ReportsOnListedJob(last_started_) &&
        grid_->Status(last_started_).state == JobState::Running)
      SetStatus(last_started_, {});
    if (stop_requested_) msg->appendPlainText(QStringLiteral("Stopped: the image in progress was not saved."));
  } else if (results_folder_.empty()) {
    services_.dialogs.ShowMessage(this, MessageKind::Information, QString::fromUtf8(kDoneMessage));
  } else {
    const QString folder = FromUtf8(results_folder_);
    if (services_.dialogs.OfferToOpenFolder(this, QString::fromUtf8(kDoneMessage), folder))
      services_.dialogs.OpenFolder(folder);
  }
  emit RunEnded();
}

void Tcodice::ShowTimeLeft() {
  if (!runner_->IsRunning()) return;
  const auto left = EstimateTimeLeft(services_.clock.Now().steady - run_started_, globale->value(),
                                     globale->maximum());
  time_left_->setText(left ? TimeLeftText(*left) : QString());
}

void Tcodice::SetStatus(int index, const JobStatus& status) {
  // A report that reaches the window after "Clear list" may name a row left empty; the
  // grid leaves such a row alone.
  grid_->SetStatus(index, status);
  // A result that has just come, or a job that runs again, changes what its preview shows.
  if (preview_ && preview_->isVisible() && preview_->Job().row == index) PreviewSelectedJob(false);
}

void Tcodice::PreviewSelectedJob(bool open) {
  if (!preview_ && !open) return;
  const int row = tabella->currentIndex().isValid() ? tabella->currentIndex().row() : -1;
  const std::optional<ImageJob> job = services_.jobs.Row(row);
  if (!preview_) {
    if (!job) return;
    preview_ = new PreviewWindow(this);
    preview_->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(preview_, &PreviewWindow::StepRequested, this, &Tcodice::StepSelection);
  }
  if (job) {
    const JobStatus status = grid_->Status(row);
    preview_->ShowJob({row, job->FileName, status.state == JobState::Done ? status.result_path : std::string()});
  } else {
    preview_->ShowNoJob();
  }
  if (open && job && !preview_->isVisible()) {
    if (!preview_shown_before_) PlacePreview();
    preview_shown_before_ = true;
    // The grid keeps the keyboard, so the arrow keys go on moving through the list: a
    // platform that activates every window it shows is asked to give it back.
    const bool had_keyboard = isActiveWindow();
    preview_->show();
    if (had_keyboard) activateWindow();
  }
}

void Tcodice::PlacePreview() {
  const QScreen* shown_on = screen();
  if (!shown_on) return;
  const QRect available = shown_on->availableGeometry();
  // Below the progress bar and right of the file names: Start, Stop, the bar and the
  // names to click stay in view.
  const int top = globale->mapToGlobal(QPoint(0, globale->height() + 8)).y();
  const int left = tabella->mapToGlobal(QPoint(tabella->width() * 2 / 5, 0)).x();
  const QRect frame = QRect(QPoint(left, top), available.bottomRight()).intersected(available);
  // The title bar is the window manager's; the main window's own tells its height.
  const int title_bar = std::max(0, frameGeometry().height() - height());
  if (frame.width() < 480 || frame.height() - title_bar < 320) return;  // the system's own place
  preview_->move(frame.topLeft());
  preview_->resize(frame.width(), frame.height() - title_bar);
}

void Tcodice::StepSelection(int step) {
  const int count = services_.jobs.JobCount();
  if (count == 0) return;
  const QModelIndex current = tabella->currentIndex();
  const int next = std::clamp((current.isValid() ? current.row() : 0) + step, 0, count - 1);
  tabella->setCurrentIndex(grid_->index(next, current.isValid() ? current.column() : 0));
}

void Tcodice::dragEnterEvent(QDragEnterEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Tcodice::dragMoveEvent(QDragMoveEvent* event) {
  if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Tcodice::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  AddPaths(files);
}

void Tcodice::closeEvent(QCloseEvent* event) {
  if (runner_->IsRunning()) {
    if (!services_.dialogs.Confirm(
            this, QStringLiteral("A run is in progress. Stop it and close the window?\n"
                                 "The image being processed is not saved; the results "
                                 "saved so far stay."))) {
      event->ignore();
      return;
    }
    // The window is going: nothing of the run is to be shown any more.
    disconnect(runner_, nullptr, this, nullptr);
    runner_->Cancel();
    runner_->Wait();
  }
  event->accept();
}

}  // namespace orvex::ui
