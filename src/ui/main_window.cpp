#include "ui/main_window.h"

#include <algorithm>
#include <variant>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QItemSelectionModel>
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
#include <QUrl>
#include <QVBoxLayout>

#include "ui/design_fonts.h"
#include "ui/design_placement.h"
#include "ui/flow_arrow.h"
#include "ui/job_grid_model.h"
#include "ui/job_grid_view.h"
#include "ui/picture_paths.h"
#include "ui/preview_window.h"
#include "ui/radio_group.h"
#include "ui/run_controller.h"
#include "ui/window_layout.h"

namespace orvex::ui {
namespace {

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
      grid_model_(new JobGridModel(services_.jobs, kJobListCapacity, this)) {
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

  run_ = new RunController({start_, stop_, progress_, time_left_, log_, pixel_limit_}, *grid_model_, services_,
                           this);
  connect(run_, &RunController::Ended, this, &Tcodice::RunEnded);
  connect(add_images_, &QPushButton::clicked, this, &Tcodice::AddImages);
  connect(clear_list_, &QPushButton::clicked, this, &Tcodice::ClearList);
  connect(apply_, &QPushButton::clicked, this, &Tcodice::ApplyToSelected);
  // Apply is for the selected jobs, and never while a run reads them.
  connect(run_, &RunController::Started, this, &Tcodice::UpdateApplyEnabled);
  connect(run_, &RunController::Ended, this, &Tcodice::UpdateApplyEnabled);
  connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &Tcodice::UpdateApplyEnabled);
  connect(grid_model_, &QAbstractItemModel::dataChanged, this, &Tcodice::UpdateApplyEnabled);
  UpdateApplyEnabled();
  ConnectSettingsToPreview();

  auto* remove = new QShortcut(QKeySequence::Delete, grid_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(remove, &QShortcut::activated, this, &Tcodice::RemoveSelectedJobs);
  // A click on a job, or Enter, opens the preview; from then on it follows the selection
  // however it moves. Moves the user did not ask for (the grid's first current row when
  // it takes the focus, the row after a deletion) open nothing.
  connect(grid_, &QTableView::clicked, this, [this] { PreviewSelectedJob(true); });
  connect(grid_, &QTableView::activated, this, [this] { PreviewSelectedJob(true); });
  connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { PreviewSelectedJob(false); });
  // A job whose row changes (a result that has just come, a job that runs again) changes
  // what its preview shows.
  connect(grid_model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
            if (!preview_ || !preview_->isVisible()) return;
            const int row = preview_->Job().row;
            if (row >= top_left.row() && row <= bottom_right.row()) PreviewSelectedJob(false);
          });
}

void Tcodice::BuildControls() {
  QWidget* form = form_;
  parameters_ = ParameterForm::Build(form, services_.locale);
  pixel_limit_ = PixelLimitBox::Build(form);

  PlaceFlowStep(form, "Label3", QStringLiteral("I"), 144, "Label6", 128);
  PlaceFlowStep(form, "Label4", QStringLiteral("R"), 600, "Label7", 592);
  PlaceFlowStep(form, "Label5", QStringLiteral("O"), 808, "Label8", 800);

  const GrowingControls placed = LayOutGrowingControls(kDesignClientSize);
  start_ = Place(new QPushButton(QStringLiteral("Start"), form), "esegui", 16, 176, 1001, 25);
  add_images_ = Place(new QPushButton(QStringLiteral("Add images"), form), "nuovaimg", 16, 144, 129, 25);
  clear_list_ = Place(new QPushButton(QStringLiteral("Clear list"), form), "eliminalista", 176, 144, 129, 25);
  // In the free middle of the row of the list's controls, after the result's format: it
  // gives the selected jobs every setting of the form, that format included.
  apply_ = Place(new QPushButton(QStringLiteral("Apply to selected"), form), "applica", kApplyPlace.x(),
                 kApplyPlace.y(), kApplyPlace.width(), kApplyPlace.height());
  apply_->setToolTip(QStringLiteral("Give the selected jobs the settings of the form; their files stay."));
  stop_ = new QPushButton(QStringLiteral("Stop"), form);
  stop_->setObjectName(QStringLiteral("stop"));
  stop_->setGeometry(placed.stop);
  stop_->setEnabled(false);
  stop_->setToolTip(QStringLiteral("End the run now; the image in progress is not saved."));
  time_left_ = new QLabel(form);
  time_left_->setObjectName(QStringLiteral("timeLeft"));
  time_left_->setGeometry(placed.time_left);
  time_left_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  QLabel* progress_caption = PlaceLabel(form, "Label2", QStringLiteral("Progress bar:"), 16, 208);
  progress_caption->setMinimumHeight(16);
  progress_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  progress_caption->adjustSize();
  progress_ = Place(new QProgressBar(form), "globale", 88, 208, 929, 16);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);

  grid_ = Place(new JobGridView(grid_model_, form), "tabella", 16, 232, 1001, 249);
  log_ = Place(new QPlainTextEdit(form), "msg", 16, 488, 1001, 225);
  log_->setReadOnly(true);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void Tcodice::SetTabOrder() {
  QList<QWidget*> chain;
  const auto add_items = [&chain](const RadioGroup* group) {
    for (int i = 0; i < group->ItemCount(); ++i) chain.append(group->Item(i));
  };
  chain.append({start_, stop_, add_images_});
  add_items(parameters_.subset);
  chain.append(parameters_.factor);
  add_items(parameters_.shape);
  chain.append({parameters_.slope, clear_list_, apply_, parameters_.format, parameters_.quality, grid_, log_});
  add_items(parameters_.scaling);
  chain.append({parameters_.alfa, parameters_.keep_gray, pixel_limit_.box});
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  // The design opens with the focus on Start. Given before the window is shown, it is
  // where the first activation puts the focus, maximized or not, instead of whichever
  // stop the creation order happens to put first.
  start_->setFocus();
}

bool Tcodice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Resize) {
    const GrowingControls placed = LayOutGrowingControls(form_->size());
    start_->setGeometry(placed.esegui);
    progress_->setGeometry(placed.globale);
    grid_->setGeometry(placed.tabella);
    log_->setGeometry(placed.msg);
    stop_->setGeometry(placed.stop);
    time_left_->setGeometry(placed.time_left);
  }
  return QWidget::eventFilter(watched, event);
}

QString Tcodice::GridCell(int row, int column) const {
  if (row == 0) {
    return column == 0 ? QString() : grid_model_->headerData(column - 1, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  if (column == 0) return grid_model_->headerData(row - 1, Qt::Vertical, Qt::DisplayRole).toString();
  return grid_model_->index(row - 1, column - 1).data().toString();
}

bool Tcodice::IsRunning() const { return run_->IsRunning(); }

std::vector<int> Tcodice::SelectedJobRows() const {
  std::vector<int> rows;
  const int count = grid_model_->JobCount();
  for (const QModelIndex& index : grid_->selectionModel()->selectedRows())
    if (index.row() < count) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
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

void Tcodice::AddImages() {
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
  for (const QString& line : found.passed_over) log_->appendPlainText(line);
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
    if (!grid_model_->AppendJob(job, settings.typed)) break;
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

void Tcodice::ClearList() {
  grid_model_->ClearJobs();
  log_->clear();
  run_->ListCleared();
  PreviewSelectedJob(false);
}

void Tcodice::RemoveSelectedJobs() {
  // The run reads rows by their place in the list: moving them under it would make it
  // skip one job or do another twice.
  if (run_->IsRunning()) return;
  const std::vector<int> rows = SelectedJobRows();
  if (rows.empty()) return;
  grid_model_->RemoveJobs(rows);
  // The selection goes to the job that took the first removed one's place, or the new
  // last one, so Delete can be pressed again.
  grid_->clearSelection();
  const int left = grid_model_->JobCount();
  if (left > 0) grid_->setCurrentIndex(grid_model_->index(std::min(rows.front(), left - 1), 0));
  PreviewSelectedJob(false);
}

void Tcodice::ApplyToSelected() {
  // The run reads each row as it reaches it: the rows it has passed would show settings
  // their results were not made with.
  if (run_->IsRunning()) return;
  const std::vector<int> rows = SelectedJobRows();
  if (rows.empty()) return;
  const std::optional<FormSettings> settings = ReadSettingsOrSay();
  if (!settings) return;
  for (int row : rows) grid_model_->ReplaceParameters(row, settings->job, settings->typed);
}

void Tcodice::UpdateApplyEnabled() { apply_->setEnabled(!run_->IsRunning() && !SelectedJobRows().empty()); }

void Tcodice::ConnectSettingsToPreview() {
  const ParameterForm& form = parameters_;
  for (RadioGroup* group : {form.subset, form.shape, form.scaling})
    connect(group, &RadioGroup::ItemIndexChanged, this, &Tcodice::PreviewSettings);
  for (QLineEdit* box : {form.factor, form.slope, form.alfa, form.quality})
    connect(box, &QLineEdit::textChanged, this, &Tcodice::PreviewSettings);
  connect(form.keep_gray, &QCheckBox::toggled, this, &Tcodice::PreviewSettings);
  connect(form.format, &QComboBox::currentIndexChanged, this, &Tcodice::PreviewSettings);
}

void Tcodice::PreviewSettings() {
  if (!preview_) return;
  // While typing, a setting that cannot be used is said in the preview, not in a box.
  const auto read = parameters_.Read();
  if (const auto* problem = std::get_if<SettingProblem>(&read))
    preview_->ShowSettingsProblem(problem->message);
  else
    preview_->ShowSettings(std::get<FormSettings>(read).job);
}

void Tcodice::PreviewSelectedJob(bool open) {
  if (!preview_ && !open) return;
  const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
  const std::optional<ImageJob> job = services_.jobs.Row(row);
  if (!preview_) {
    if (!job) return;
    preview_ = new PreviewWindow(this);
    preview_->setAttribute(Qt::WA_ShowWithoutActivating);
    connect(preview_, &PreviewWindow::StepRequested, this, &Tcodice::StepSelection);
    PreviewSettings();
  }
  if (job) {
    const JobStatus status = grid_model_->Status(row);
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
  const int top = progress_->mapToGlobal(QPoint(0, progress_->height() + 8)).y();
  const int left = grid_->mapToGlobal(QPoint(grid_->width() * 2 / 5, 0)).x();
  const QRect frame = QRect(QPoint(left, top), available.bottomRight()).intersected(available);
  // The title bar is the window manager's; the main window's own tells its height.
  const int title_bar = std::max(0, frameGeometry().height() - height());
  if (frame.width() < 480 || frame.height() - title_bar < 320) return;  // the system's own place
  preview_->move(frame.topLeft());
  preview_->resize(frame.width(), frame.height() - title_bar);
}

void Tcodice::StepSelection(int step) {
  const int count = grid_model_->JobCount();
  if (count == 0) return;
  const QModelIndex current = grid_->currentIndex();
  const int next = std::clamp((current.isValid() ? current.row() : 0) + step, 0, count - 1);
  grid_->setCurrentIndex(grid_model_->index(next, current.isValid() ? current.column() : 0));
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
  if (run_->IsRunning()) {
    if (!services_.dialogs.Confirm(
            this, QStringLiteral("A run is in progress. Stop it and close the window?\n"
                                 "The image being processed is not saved; the results "
                                 "saved so far stay."))) {
      event->ignore();
      return;
    }
    // The window is going: nothing of the run is to be shown any more.
    run_->Abandon();
  }
  event->accept();
}

}  // namespace orvex::ui
