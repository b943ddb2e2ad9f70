/*
 * Keeps one job's source, its result and a view of the form's settings on screen, with a loader
 * and a previewer working behind it. A new job goes from ShowJob through Load to OnLoaded, which
 * fills the view, gives the decoded source to the previewer and calls RefreshSettingsView; that
 * asks for a view of the settings, and OnSettingsView shows what comes back. Either answer may
 * arrive after the job has changed, so both handlers compare its paths with job_ first.
 * requested_, shown_settings_ and settings_final_ belong to the current photo and are reset
 * together when it goes.
 */
#include "ui/preview_window.h"

#include <algorithm>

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
#include "ui/settings_previewer.h"

namespace orvex::ui {
namespace {

using Pair = ComparisonView::Pair;

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// What decides how the settings' view looks: the result's format and quality change the
// file, not the picture, so changing them alone computes nothing.
ImageJob LookOf(ImageJob job) {
  // These three fields are levelled so that jobs differing only in them compare equal in
  // RefreshSettingsView: a change of quality from 80 to 95 gives the same look and starts no work.
  job.FileName.clear();
  job.ResultFormat = {};
  job.Quality = kDefaultQuality;
  return job;
}

QString CaptionOf(PreviewKind kind) {
  return kind == PreviewKind::Fast ? QStringLiteral("Preview") : QStringLiteral("As it will be saved");
}

// A reduction of 3 gives ", reduced 3 times to fit"; 1 gives nothing, and the caller's sentence
// closes without it.
QString ReducedText(int reduction) {
  return reduction > 1 ? QStringLiteral(", reduced %1 times to fit").arg(reduction) : QString();
}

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
      loader_(new PreviewLoader(this)),
      previewer_(new SettingsPreviewer(this)) {
  setObjectName(QStringLiteral("preview"));
  setWindowTitle(QStringLiteral("Preview"));
  // Has to come before the connections: view_ is null until the controls are built.
  BuildControls();
  connect(loader_, &PreviewLoader::Loaded, this, &PreviewWindow::OnLoaded);
  connect(previewer_, &SettingsPreviewer::ViewReady, this, &PreviewWindow::OnSettingsView);
  connect(view_, &ComparisonView::ActualSizeChanged, this, &PreviewWindow::OnActualSizeChosen);
  const QScreen* shown_on = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // Two thirds of the free area each way: 1920 x 1080 gives a window of 1280 x 720.
  if (shown_on) resize(shown_on->availableSize() * 2 / 3);
}

void PreviewWindow::BuildControls() {
  source_and_settings_ = Choice("sourceAndPreview", QStringLiteral("Source | Preview"),
                                QStringLiteral("The source and the form's settings applied to it"),
                                QKeySequence(Qt::Key_P), this);
  settings_and_result_ = Choice("previewAndResult", QStringLiteral("Preview | Result"),
                                QStringLiteral("The form's settings against the result saved by the last run"),
                                QKeySequence(Qt::Key_C), this);
  source_and_result_ = Choice("sourceAndResult", QStringLiteral("Source | Result"),
                              QStringLiteral("The source and the result saved by the last run"),
                              QKeySequence(Qt::Key_R), this);
  auto* pair = new QButtonGroup(this);
  for (QToolButton* button : {source_and_settings_, settings_and_result_, source_and_result_}) {
    pair->addButton(button);
    // Shown once there are settings to preview.
    button->hide();
  }
  side_by_side_ = Choice("sideBySide", QStringLiteral("Side by side"),
                         QStringLiteral("The two pictures next to each other"), QKeySequence(Qt::Key_B), this);
  split_ = Choice("split", QStringLiteral("Split"),
                  QStringLiteral("The two pictures one over the other, with a handle to drag"),
                  QKeySequence(Qt::Key_S), this);
  fit_ = Choice("fit", QStringLiteral("Fit"), QStringLiteral("Fit the picture to the window"),
                QKeySequence(Qt::Key_F), this);
  actual_size_ = Choice("actualSize", QStringLiteral("100 %"),
                        QStringLiteral("Every pixel of the picture; drag to pan"), QKeySequence(Qt::Key_1), this);
  // Pair, arrangement and zoom each have a group of their own, as a group keeps one button
  // checked: in a shared one, choosing a zoom would clear the arrangement.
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
  settings_note_ = new QLabel(this);
  settings_note_->setObjectName(QStringLiteral("settingsNote"));
  settings_note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  settings_note_->setWordWrap(true);
  settings_note_->setContentsMargins(6, 0, 6, 4);
  settings_note_->hide();

  view_ = new ComparisonView(this);
  view_->setObjectName(QStringLiteral("comparison"));

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(6, 4, 6, 4);
  bar->addWidget(source_and_settings_);
  bar->addWidget(settings_and_result_);
  bar->addWidget(source_and_result_);
  bar->addSpacing(16);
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
  layout->addWidget(settings_note_);
  layout->addWidget(view_, 1);

  // The buttons are followed by clicked, which setChecked does not emit, so ShowPair and
  // OnActualSizeChosen can move the marks without being called again.
  connect(source_and_settings_, &QToolButton::clicked, this, [this] { ChoosePair(Pair::SourceAndSettings); });
  connect(settings_and_result_, &QToolButton::clicked, this, [this] { ChoosePair(Pair::SettingsAndResult); });
  connect(source_and_result_, &QToolButton::clicked, this, [this] { ChoosePair(Pair::SourceAndResult); });

  connect(side_by_side_, &QToolButton::clicked, this, &PreviewWindow::ShowArrangement);
  connect(split_, &QToolButton::clicked, this, &PreviewWindow::ShowArrangement);
  connect(fit_, &QToolButton::clicked, this, [this] { OnActualSizeChosen(false); });
  connect(actual_size_, &QToolButton::clicked, this, [this] { OnActualSizeChosen(true); });
}

void PreviewWindow::ShowJob(const PreviewJob& job) {
  // The same job is loaded again when there is neither a source image nor a load on its way, so a
  // source that failed can be retried by selecting it once more.
  if (job.row == job_.row && job.source_path == job_.source_path && job.result_path == job_.result_path &&
      (!view_->SourceImage().isNull() || IsLoading()))
    return;
  // The work on the photo left behind is of no use any more.
  if (job.source_path != job_.source_path) ForgetSettingsViews();
  // From here on, answers to loads of other paths fail the test in OnLoaded. When only the result
  // path is new, as after a run, the settings' view of the photo has been kept.
  job_ = job;
  shows_full_ = false;
  const QString name = QFileInfo(FromUtf8(job.source_path)).fileName();
  setWindowTitle(name);
  note_->setText(QStringLiteral("Loading %1...").arg(name));
  // The zoom carries over from job to job: at 100 % every pixel is asked for at once, with no
  // reduced load first.
  Load(view_->IsActualSize());
}

void PreviewWindow::ShowNoJob() {
  ForgetSettingsViews();
  // An empty source path stands for no job. A load still on its way no longer matches it and is
  // dropped when it arrives.
  job_ = PreviewJob{};
  shows_full_ = false;
  setWindowTitle(QStringLiteral("Preview"));
  note_->clear();
  settings_note_->clear();
  view_->ShowMessage(QStringLiteral("Select a job in the list to see its pictures."));
  ShowPair();
  emit PicturesShown();
}

void PreviewWindow::ShowSettings(const ImageJob& settings) {
  const bool first = !settings_;
  settings_ = settings;
  // Only the step from no settings to some changes which buttons and pair are shown. settings_ is
  // not emptied again, so later calls need just the refresh.
  if (first) ShowPair();
  RefreshSettingsView();
}

void PreviewWindow::ShowSettingsProblem(const QString& problem) {
  const bool first = !settings_;
  settings_ = problem;
  if (first) ShowPair();
  RefreshSettingsView();
}

bool PreviewWindow::IsComputingSettings() const { return previewer_->IsComputing(); }

// Everything known about the settings' view of the current photo goes at once. If requested_ were
// left standing, the same settings on the next photo would look already asked for and
// RefreshSettingsView would compute nothing.
void PreviewWindow::ForgetSettingsViews() {
  previewer_->ClearPhoto();
  requested_.reset();
  shown_settings_.reset();
  settings_final_ = false;
}

// May be called whenever settings, photo or visibility change, as it works out from the members
// what is left to do. Where it returns early, a later event calls it again: showEvent for a hidden
// window, OnLoaded for a photo not yet there. A settings problem is handled before those tests, so
// its message is set even in a hidden window.
void PreviewWindow::RefreshSettingsView() {
  if (!settings_) return;
  if (const auto* problem = std::get_if<QString>(&*settings_)) {
    previewer_->Stop();
    requested_.reset();
    shown_settings_.reset();
    settings_final_ = false;
    view_->SetSettingsMessage(*problem);
    settings_note_->setText(QStringLiteral("No preview: a setting cannot be used."));
    emit SettingsViewShown();
    return;
  }
  // Hidden, the window computes nothing; it catches up when shown again.
  if (!isVisible() || job_.source_path.empty()) return;
  if (!previewer_->HasPhoto(job_.source_path)) {
    // The photo comes with the load on its way; a load made before there were settings
    // did not keep its pixels, and is made again.
    if (!IsLoading() && !view_->SourceImage().isNull()) Load(view_->IsActualSize());
    return;
  }
  const ImageJob look = LookOf(std::get<ImageJob>(*settings_));
  if (requested_ == look) return;
  requested_ = look;
  // Say settings A are on screen as final, B is entered, and then A again before B's view arrives:
  // requested_ is B, look is A, and A's picture is still in the view. A view that is not final is
  // computed again, since its successor was given up when B was asked for.
  if (settings_final_ && shown_settings_ && LookOf(shown_settings_->job) == look) {
    // Back to the settings on screen: whatever was computing for others is of no use.
    previewer_->Stop();
    // The same picture is set again for its caption, which ShowSettingsPending had marked as
    // updating.
    view_->SetSettingsPicture(view_->SettingsImage(), CaptionOf(shown_settings_->kind));
    return;
  }
  previewer_->Compute(look);
  ShowSettingsPending();
}

void PreviewWindow::ShowSettingsPending() {
  // The view of earlier settings stays until the new one replaces it, marked as such, so
  // that typing does not make the picture flicker.
  if (shown_settings_ && !view_->SettingsImage().isNull()) {
    view_->SetSettingsPicture(view_->SettingsImage(),
                              CaptionOf(shown_settings_->kind) + QStringLiteral(" (updating)"));
    settings_note_->setText(QStringLiteral("Computing the preview of the new settings..."));
  } else {
    view_->SetSettingsMessage(QStringLiteral("Computing the preview of the settings..."));
    settings_note_->setText(QStringLiteral("Computing the preview of the settings..."));
  }
}

void PreviewWindow::OnSettingsView(const SettingsView& view) {
  // The previewer must still hold this job's photo and the view must be made from it; a view that
  // was on its way when the job changed is dropped here.
  if (!previewer_->HasPhoto(job_.source_path) || view.source_path != job_.source_path) return;
  shown_settings_ = SettingsShown{view.job, view.kind};
  // A view is final when it is the one as saved, when it says why that one cannot be had, or when
  // it reports a problem. A fast view with both texts empty leaves this false, and
  // RefreshSettingsView will not take it for finished work.
  settings_final_ = view.kind == PreviewKind::AsSaved || !view.as_saved_unavailable.isEmpty() ||
                    !view.problem.isEmpty();
  if (view.image.isNull()) {
    view_->SetSettingsMessage(view.problem);
    settings_note_->setText(QStringLiteral("No preview: %1").arg(view.problem));
  } else {
    view_->SetSettingsPicture(view.image, CaptionOf(view.kind));
    if (view.kind == PreviewKind::AsSaved)
      settings_note_->setText(QStringLiteral("As it will be saved: the result a run saves with these settings%1.")
                                  .arg(ReducedText(view.reduction)));
    else if (!view.as_saved_unavailable.isEmpty())
      settings_note_->setText(view.as_saved_unavailable);
    else
      settings_note_->setText(QStringLiteral("Preview: a quick view of the settings%1. "
                                             "Computing the view as it will be saved...")
                                  .arg(ReducedText(view.reduction)));
  }
  emit SettingsViewShown();
}

void PreviewWindow::ChoosePair(Pair pair) {
  // Remembered even when ShowPair cannot follow it for lack of a result, so that the choice comes
  // back with the next job that has one.
  chosen_pair_ = pair;
  ShowPair();
}

void PreviewWindow::ShowPair() {
  const bool has_result = !view_->ResultImage().isNull();
  Pair pair = Pair::SourceAndResult;
  if (settings_) pair = has_result ? chosen_pair_ : Pair::SourceAndSettings;
  view_->SetPair(pair);
  settings_note_->setVisible(settings_.has_value());
  source_and_settings_->setVisible(settings_.has_value());
  settings_and_result_->setVisible(settings_.has_value());
  source_and_result_->setVisible(settings_.has_value());
  settings_and_result_->setEnabled(has_result);
  source_and_result_->setEnabled(has_result);
  // An exclusive group ignores the unchecking of its checked button, so it is the one call with
  // true that moves the mark, whichever of the three it is.
  source_and_settings_->setChecked(pair == Pair::SourceAndSettings);
  settings_and_result_->setChecked(pair == Pair::SettingsAndResult);
  source_and_result_->setChecked(pair == Pair::SourceAndResult);
}

QSize PreviewWindow::ReducedBound() const {
  // Enough pixels to fill the whole screen, so that neither a larger window nor the
  // window's move to another screen of the same size needs another decode.
  const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown_on) return {1920, 1080};
  // Qt gives the size in logical pixels; the ratio turns it into the screen's own. 1440 x 900 at a
  // ratio of 2 gives a bound of 2880 x 1800.
  return shown_on->size() * shown_on->devicePixelRatio();
}

int PreviewWindow::SettingsViewSide() const {
  // The fast view fills a fitted view even when the window fills the screen.
  const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown_on) return 1920;
  const QRect available = shown_on->availableGeometry();
  // One number bounds the view, so the longer side is taken, in the screen's own pixels: 1920 x
  // 1040 free at a ratio of 1.5 gives 2880.
  return static_cast<int>(std::max(available.width(), available.height()) * shown_on->devicePixelRatio());
}

void PreviewWindow::Load(bool full_pixels) {
  // The source's pixels are asked for only while there are settings to apply and the previewer
  // lacks this photo. A further load of the same photo, for 100 % or for a new result, then does
  // not hand them over again.
  const bool keep_pixels = settings_.has_value() && !previewer_->HasPhoto(job_.source_path);
  loader_->Load({job_.source_path, job_.result_path, full_pixels ? QSize() : ReducedBound(), keep_pixels});
}

void PreviewWindow::OnLoaded(const PreviewPictures& pictures) {
  // A load asked for before the job changed is of no use any more.
  if (pictures.request.source_path != job_.source_path || pictures.request.result_path != job_.result_path)
    return;
  const QString name = QFileInfo(FromUtf8(job_.source_path)).fileName();
  if (pictures.source.isNull()) {
    ForgetSettingsViews();
    view_->ShowMessage(pictures.problem);
    note_->setText(QStringLiteral("The source cannot be shown."));
    settings_note_->clear();
    ShowPair();
    emit PicturesShown();
    return;
  }
  // A reduced load can hold every pixel too: an 800 x 600 photo that comes back at 800 x 600
  // counts as full, and choosing 100 % later needs no second load.
  shows_full_ = pictures.request.bound.isEmpty() || pictures.source.size() == pictures.full_size;
  // Set before ShowPair, which asks the view whether there is a result.
  view_->SetPictures(pictures.source, pictures.result, pictures.full_size);
  if (pictures.source_pixels && !previewer_->HasPhoto(job_.source_path)) {
    // Must come before SetPhoto, because it clears the previewer's photo; the other way round, the
    // photo just given would be lost.
    ForgetSettingsViews();
    previewer_->SetPhoto(job_.source_path, pictures.source_pixels, SettingsViewSide());
    view_->SetSettingsMessage(QString());
  }
  ShowPair();
  setWindowTitle(QStringLiteral("%1 \u2014 %2 \u00d7 %3 pixels")
                     .arg(name)
                     .arg(pictures.full_size.width())
                     .arg(pictures.full_size.height()));
  if (!pictures.problem.isEmpty())
    note_->setText(pictures.problem);
  else if (job_.result_path.empty())
    note_->setText(settings_ ? QStringLiteral("Not run yet: no result saved.")
                             : QStringLiteral("Not run yet: the source alone."));
  else
    note_->setText(QStringLiteral("Result: %1").arg(QFileInfo(FromUtf8(job_.result_path)).fileName()));
  // Needs the photo given above: without it, this would ask for another load instead of computing
  // the view.
  RefreshSettingsView();
  // At 100 % the reduced pictures stand in until every pixel is there.
  if (view_->IsActualSize() && !shows_full_) {
    // PicturesShown waits for this second load. It cannot repeat without end, since its answer
    // carries an empty bound, which sets shows_full_.
    Load(true);
    return;
  }
  emit PicturesShown();
}

// Reached from the two zoom buttons and from the view's own signal, so it brings both the buttons
// and the view into line. Going back to the fitted view loads nothing; full pixels already there
// go on being used.
void PreviewWindow::OnActualSizeChosen(bool actual) {
  fit_->setChecked(!actual);
  actual_size_->setChecked(actual);
  view_->SetActualSize(actual);
  if (actual && !shows_full_ && !job_.source_path.empty()) Load(true);
}

void PreviewWindow::ShowArrangement() {
  // The group has moved the mark by the time clicked arrives, so the state of split_ alone tells
  // which of the two buttons was chosen.
  view_->SetArrangement(split_->isChecked() ? ComparisonView::Arrangement::Split
                                            : ComparisonView::Arrangement::SideBySide);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window already counts as visible when this event arrives, so the refresh gets past its
  // test for a hidden window and catches up with settings given meanwhile.
  RefreshSettingsView();
}

void PreviewWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Nobody looks: the cores go back to the run or whatever else is going on.
  previewer_->Stop();
  // The stopped view will not come. If the request stayed on record, the refresh in showEvent
  // would take it for one on its way and return; a final view still held is recognised there and
  // not computed again.
  requested_.reset();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      // The step is only announced: job_ and the pictures stay as they are until ShowJob is called
      // with another job.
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
