#include "ui/preview_window.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/comparison_view.h"

namespace orvex::ui {
namespace {

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QToolButton* Choice(const char* name, const QString& text, const QString& tip, QKeySequence key, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setToolTip(QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
  button->setShortcut(key);
  button->setCheckable(true);
  button->setAutoRaise(true);
  // The arrow keys are the window's, for moving between jobs; a focused button in a
  // group would take them.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// A dialog's place among windows: above the main window, which opens maximized and would
// otherwise bury it at the next click on the list; yet as large as the user likes.
PreviewWindow::PreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      loader_(new PreviewLoader(this)) {
  setObjectName(QStringLiteral("preview"));
  setWindowTitle(QStringLiteral("Preview"));
  BuildControls();
  connect(loader_, &PreviewLoader::Loaded, this, &PreviewWindow::OnLoaded);
  connect(view_, &ComparisonView::ActualSizeChanged, this, &PreviewWindow::OnActualSizeChosen);
  const QScreen* shown_on = parent ? parent->screen() : QGuiApplication::primaryScreen();
  if (shown_on) resize(shown_on->availableSize() * 2 / 3);
}

void PreviewWindow::BuildControls() {
  side_by_side_ = Choice("sideBySide", QStringLiteral("Side by side"),
                         QStringLiteral("Source and result next to each other"), QKeySequence(Qt::Key_B), this);
  split_ = Choice("split", QStringLiteral("Split"),
                  QStringLiteral("Source and result one over the other, with a handle to drag"),
                  QKeySequence(Qt::Key_S), this);
  fit_ = Choice("fit", QStringLiteral("Fit"), QStringLiteral("Fit the picture to the window"),
                QKeySequence(Qt::Key_F), this);
  actual_size_ = Choice("actualSize", QStringLiteral("100 %"),
                        QStringLiteral("Every pixel of the picture; drag to pan"), QKeySequence(Qt::Key_1), this);
  auto* arrangement = new QButtonGroup(this);
  arrangement->addButton(side_by_side_);
  arrangement->addButton(split_);
  auto* zoom = new QButtonGroup(this);
  zoom->addButton(fit_);
  zoom->addButton(actual_size_);
  side_by_side_->setChecked(true);
  fit_->setChecked(true);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("previewNote"));
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  view_ = new ComparisonView(this);
  view_->setObjectName(QStringLiteral("comparison"));

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(6, 4, 6, 4);
  bar->addWidget(side_by_side_);
  bar->addWidget(split_);
  bar->addSpacing(16);
  bar->addWidget(fit_);
  bar->addWidget(actual_size_);
  bar->addSpacing(16);
  bar->addWidget(note_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bar);
  layout->addWidget(view_, 1);

  connect(side_by_side_, &QToolButton::clicked, this, &PreviewWindow::ShowArrangement);
  connect(split_, &QToolButton::clicked, this, &PreviewWindow::ShowArrangement);
  connect(fit_, &QToolButton::clicked, this, [this] { OnActualSizeChosen(false); });
  connect(actual_size_, &QToolButton::clicked, this, [this] { OnActualSizeChosen(true); });
}

void PreviewWindow::ShowJob(const PreviewJob& job) {
  if (job.row == job_.row && job.source_path == job_.source_path && job.result_path == job_.result_path &&
      (!view_->SourceImage().isNull() || IsLoading()))
    return;
  job_ = job;
  shows_full_ = false;
  const QString name = QFileInfo(FromUtf8(job.source_path)).fileName();
  setWindowTitle(name);
  note_->setText(QStringLiteral("Loading %1...").arg(name));
  Load(view_->IsActualSize());
}

void PreviewWindow::ShowNoJob() {
  job_ = PreviewJob{};
  shows_full_ = false;
  setWindowTitle(QStringLiteral("Preview"));
  note_->clear();
  view_->ShowMessage(QStringLiteral("Select a job in the list to see its pictures."));
  emit PicturesShown();
}

QSize PreviewWindow::ReducedBound() const {
  // Enough pixels to fill the whole screen, so that neither a larger window nor the
  // window's move to another screen of the same size needs another decode.
  const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown_on) return {1920, 1080};
  return shown_on->size() * shown_on->devicePixelRatio();
}

void PreviewWindow::Load(bool full_pixels) {
  loader_->Load({job_.source_path, job_.result_path, full_pixels ? QSize() : ReducedBound()});
}

void PreviewWindow::OnLoaded(const PreviewPictures& pictures) {
  // A load asked for before the job changed is of no use any more.
  if (pictures.request.source_path != job_.source_path || pictures.request.result_path != job_.result_path)
    return;
  const QString name = QFileInfo(FromUtf8(job_.source_path)).fileName();
  if (pictures.source.isNull()) {
    view_->ShowMessage(pictures.problem);
    note_->setText(QStringLiteral("The source cannot be shown."));
    emit PicturesShown();
    return;
  }
  shows_full_ = pictures.request.bound.isEmpty() || pictures.source.size() == pictures.full_size;
  view_->SetPictures(pictures.source, pictures.result, pictures.full_size);
  setWindowTitle(QStringLiteral("%1 \u2014 %2 \u00d7 %3 pixels")
                     .arg(name)
                     .arg(pictures.full_size.width())
                     .arg(pictures.full_size.height()));
  if (!pictures.problem.isEmpty())
    note_->setText(pictures.problem);
  else if (job_.result_path.empty())
    note_->setText(QStringLiteral("Not run yet: the source alone."));
  else
    note_->setText(QStringLiteral("Result: %1").arg(QFileInfo(FromUtf8(job_.result_path)).fileName()));
  // At 100 % the reduced pictures stand in until every pixel is there.
  if (view_->IsActualSize() && !shows_full_) {
    Load(true);
    return;
  }
  emit PicturesShown();
}

void PreviewWindow::OnActualSizeChosen(bool actual) {
  fit_->setChecked(!actual);
  actual_size_->setChecked(actual);
  view_->SetActualSize(actual);
  if (actual && !shows_full_ && !job_.source_path.empty()) Load(true);
}

void PreviewWindow::ShowArrangement() {
  view_->SetArrangement(split_->isChecked() ? ComparisonView::Arrangement::Split
                                            : ComparisonView::Arrangement::SideBySide);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      emit StepRequested(-1);
      return;
    case Qt::Key_Right:
    case Qt::Key_Down:
      emit StepRequested(1);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace orvex::ui
