#include "ui/main_window.h"

#include <algorithm>
#include <variant>

#include <QCheckBox>
#include <QCloseEvent>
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
#include <QTableView>
#include <QVBoxLayout>

#include "engine/job_parameters.h"
#include "engine/locale_settings.h"
#include "engine/result_path.h"
#include "engine/text_tables.h"
#include "ui/design_fonts.h"
#include "ui/flow_arrow.h"
#include "ui/job_entry.h"
#include "ui/job_grid_model.h"
#include "ui/radio_group.h"
#include "ui/window_layout.h"

namespace orvex::ui {
namespace {

constexpr int kGridColumnWidths[JobGridModel::kColumns] = {30, 254, 105, 33, 94, 36, 52, 89, 54, 70};

// The result formats whose results have a quality: JPEG and WebP, and the source's own,
// which may be either.
bool TakesQuality(int format_index) {
  const auto format = static_cast<ResultFormat>(format_index);
  return format == ResultFormat::Same || format == ResultFormat::Jpeg || format == ResultFormat::Webp;
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// Labels take the size of their caption, as a design label does; `left` and `top` stay.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

void SetCaption(QLabel* label, const QString& caption) {
  label->setText(caption);
  label->adjustSize();
}

// One of the large letters with the arrow it is drawn over.
void PlaceFlowStep(QWidget* parent, const char* letter_name, const QString& letter, int letter_left,
                   const char* arrow_name, int arrow_left) {
  Place(new FlowArrow(parent), arrow_name, arrow_left, 40, 57, 73);
  QLabel* label = PlaceLabel(parent, letter_name, letter, letter_left, 32);
  label->setFont(LargeLetterFont());
  label->adjustSize();
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QString& text, int left, int top,
                     int width) {
  auto* edit = Place(new QLineEdit(text, parent), name, left, top, width, 21);
  edit->setTextMargins(0, 0, 0, 0);
  return edit;
}

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

Tcodice::Tcodice(WindowServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      runner_(new BatchRunner(services_.jobs, services_.clock, services_.worker_line_tap, this)),
      grid_(new JobGridModel({"File name", "Subset selection", "Sub-sampling", "Shape of chr. comp.",
                              "Slope", "Scaling", "Distance", "Alfa", "Save as"},
                             JobTable::kCapacity, this)) {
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

  connect(esegui, &QPushButton::clicked, this, &Tcodice::eseguiClick);
  connect(nuovaimg, &QPushButton::clicked, this, &Tcodice::nuovaimgClick);
  connect(eliminalista, &QPushButton::clicked, this, &Tcodice::eliminalistaClick);
  connect(punti, &RadioGroup::ItemIndexChanged, this, &Tcodice::puntiClick);
  connect(soglia, &RadioGroup::ItemIndexChanged, this, &Tcodice::sogliaClick);
  connect(formato, &QComboBox::currentIndexChanged, this, &Tcodice::formatoChange);
  connect(runner_, &BatchRunner::LogLine, this, &Tcodice::OnLogLine, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ProgressChanged, this, &Tcodice::OnProgress, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageStarted, this, &Tcodice::OnImageStarted, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageSaved, this, &Tcodice::OnImageSaved, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::Ended, this, &Tcodice::OnRunEnded);
}

Tcodice::~Tcodice() {
  // The worker reports to this window: it must be gone before the window's members are.
  disconnect(runner_, nullptr, this, nullptr);
  runner_->Cancel();
  runner_->Wait();
}

void Tcodice::BuildControls() {
  QWidget* form = form_;
  const JobParameters defaults;
  // Created first so that the boxes and controls laid over them stay on top.
  GroupBox3 = Place(new QGroupBox(QStringLiteral("Chromatic/Spatial Comparison"), form), "GroupBox3",
                    192, 8, 393, 129);
  GroupBox4 = Place(new QGroupBox(QStringLiteral("Dyn. Tone Repr. Scaling"), form), "GroupBox4", 656,
                    8, 137, 129);
  // The design puts this caption under the Distance box, which hides it; Label9 is the
  // one seen above the Alfa box.
  PlaceLabel(GroupBox3, "Label1", QStringLiteral("Alfa:"), 304, 80)->hide();
  GroupBox5 = Place(new QGroupBox(QStringLiteral("Distance"), GroupBox3), "GroupBox5", 296, 16, 89, 105);
  PlaceLabel(GroupBox5, "Label9", QStringLiteral("Alfa:"), 32, 32);

  PlaceFlowStep(form, "Label3", QStringLiteral("I"), 144, "Label6", 128);
  PlaceFlowStep(form, "Label4", QStringLiteral("R"), 600, "Label7", 592);
  PlaceFlowStep(form, "Label5", QStringLiteral("O"), 808, "Label8", 800);

  esegui = Place(new QPushButton(QStringLiteral("Start"), form), "esegui", 16, 176, 1001, 25);
  nuovaimg = Place(new QPushButton(QStringLiteral("Add images"), form), "nuovaimg", 16, 144, 129, 25);

  GroupBox1 = Place(new QGroupBox(QStringLiteral("Subset selection"), form), "GroupBox1", 200, 24, 137, 105);
  Labelp1 = PlaceLabel(GroupBox1, "Labelp1", QStringLiteral("No parameter"), 8, 81);
  Labelp1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  punti = Place(new RadioGroup(QStringLiteral("Subset"), {"Full Image", "Sub-sampled"}, GroupBox1),
                "punti", 8, 16, 121, 49);
  punti->SetItemIndex(defaults.subset == SubsetMode::Subsampled ? 1 : 0);
  parametro1 = PlaceEdit(GroupBox1, "parametro1", services_.locale.toString(defaults.factor), 79, 73, 50);
  parametro1->setEnabled(defaults.subset == SubsetMode::Subsampled);

  GroupBox2 = Place(new QGroupBox(QStringLiteral("Chromatic comparison"), form), "GroupBox2", 344, 24, 137, 105);
  Labelp2 = PlaceLabel(GroupBox2, "Labelp2", QStringLiteral("Slope:"), 8, 81);
  soglia = Place(new RadioGroup(QStringLiteral("Shape"), {"Sign", "Slope"}, GroupBox2), "soglia", 8, 16,
                 120, 49);
  soglia->SetItemIndex(defaults.shape == Shape::Slope ? 1 : 0);
  parametro2 = PlaceEdit(GroupBox2, "parametro2", services_.locale.toString(defaults.slope), 80, 73, 48);
  parametro2->setEnabled(defaults.shape == Shape::Slope);

  eliminalista = Place(new QPushButton(QStringLiteral("Clear list"), form), "eliminalista", 176, 144, 129, 25);

  Label10 = PlaceLabel(form, "Label10", QStringLiteral("Save as:"), 321, 148);
  formato = Place(new QComboBox(form), "formato", 376, 144, 89, 25);
  for (const std::string_view name : ResultFormatNames)
    formato->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  formato->setCurrentIndex(static_cast<int>(defaults.format));
  Label11 = PlaceLabel(form, "Label11", QStringLiteral("Quality:"), 481, 148);
  qualita = PlaceEdit(form, "qualita", services_.locale.toString(defaults.quality), 536, 146, 33);
  qualita->setEnabled(TakesQuality(formato->currentIndex()));

  tabella = Place(new QTableView(form), "tabella", 16, 232, 1001, 249);
  tabella->setModel(grid_);
  tabella->setSelectionBehavior(QAbstractItemView::SelectRows);
  tabella->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tabella->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabella->setShowGrid(true);
  tabella->setWordWrap(false);
  tabella->setCornerButtonEnabled(false);
  // The grid is one stop: Tab would otherwise walk its 4,000 cells before leaving it.
  // The arrow keys still move the current cell.
  tabella->setTabKeyNavigation(false);
  QHeaderView* header_row = tabella->horizontalHeader();
  header_row->setDefaultSectionSize(90);
  header_row->setSectionResizeMode(QHeaderView::Interactive);
  header_row->setHighlightSections(false);
  // Several header texts are wider than the design's columns: they are cut with an
  // ellipsis, shown whole in a tip, and the columns can be widened.
  header_row->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header_row->setTextElideMode(Qt::ElideRight);
  for (int column = 1; column < JobGridModel::kColumns; ++column)
    header_row->resizeSection(column - 1, kGridColumnWidths[column]);
  QHeaderView* number_column = tabella->verticalHeader();
  number_column->setSectionResizeMode(QHeaderView::Fixed);
  number_column->setDefaultSectionSize(20);
  number_column->setMinimumSectionSize(20);
  number_column->setFixedWidth(kGridColumnWidths[0]);
  number_column->setDefaultAlignment(Qt::AlignCenter);
  number_column->setHighlightSections(false);

  msg = Place(new QPlainTextEdit(form), "msg", 16, 488, 1001, 225);
  msg->setReadOnly(true);
  msg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  scala = Place(new RadioGroup(QStringLiteral("Scaling"), {"Linear", "WP+GW"}, form), "scala", 664, 24, 121, 49);
  scala->SetItemIndex(defaults.scaling == Scaling::WPGW ? 1 : 0);
  a = PlaceEdit(form, "a", services_.locale.toString(defaults.alfa), 512, 72, 41);

  globale = Place(new QProgressBar(form), "globale", 88, 208, 929, 16);
  globale->setRange(0, 100);
  globale->setValue(0);
  globale->setTextVisible(false);

  gw = Place(new QCheckBox(QStringLiteral("Keep Original Gray"), form), "gw", 664, 104, 121, 17);
  gw->setChecked(defaults.keep_gray);
  Label2 = PlaceLabel(form, "Label2", QStringLiteral("Progress bar:"), 16, 208);
  Label2->setMinimumHeight(16);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label2->adjustSize();
}

void Tcodice::SetTabOrder() {
  QList<QWidget*> chain;
  const auto add_items = [&chain](const RadioGroup* group) {
    for (int i = 0; i < group->ItemCount(); ++i) chain.append(group->Item(i));
  };
  chain.append({esegui, nuovaimg});
  add_items(punti);
  chain.append(parametro1);
  add_items(soglia);
  chain.append({parametro2, eliminalista, formato, qualita, tabella, msg});
  add_items(scala);
  chain.append({a, gw});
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
  }
  return QWidget::eventFilter(watched, event);
}

QString Tcodice::GridCell(int row, int column) const { return grid_->Cell(row, column); }

bool Tcodice::IsRunning() const { return runner_->IsRunning(); }

void Tcodice::eseguiClick() {
  if (runner_->IsRunning()) return;
  BatchSettings settings;
  ApplyLocale(services_.locale, settings);
  esegui->setEnabled(false);
  runner_->Start(settings);
}

void Tcodice::nuovaimgClick() {
  if ((parametro1->isEnabled() && parametro1->text().isEmpty()) ||
      (parametro2->isEnabled() && parametro2->text().isEmpty()) ||
      (qualita->isEnabled() && qualita->text().isEmpty())) {
    services_.dialogs.ShowMessage(this, MessageKind::Information,
                                  QStringLiteral("Inserire il Parametro richiesto"));
    return;
  }
  ParameterBoxes boxes;
  boxes.subset_index = punti->ItemIndex();
  boxes.factor_enabled = parametro1->isEnabled();
  boxes.factor_text = parametro1->text();
  boxes.shape_index = soglia->ItemIndex();
  boxes.slope_enabled = parametro2->isEnabled();
  boxes.slope_text = parametro2->text();
  boxes.scaling_index = scala->ItemIndex();
  boxes.alfa_text = a->text();
  boxes.keep_gray = gw->isChecked();
  boxes.format_index = formato->currentIndex();
  boxes.quality_enabled = qualita->isEnabled();
  boxes.quality_text = qualita->text();
  // Refused before the dialog opens: files chosen for a job that cannot run would only
  // be lost.
  const auto read = ReadParameterBoxes(boxes, services_.locale);
  if (const QString* problem = std::get_if<QString>(&read)) {
    services_.dialogs.ShowMessage(this, MessageKind::Critical, *problem);
    return;
  }
  const JobTemplate& entry = std::get<JobTemplate>(read);

  const QStringList files = services_.dialogs.ChoosePictures(this);
  qsizetype added = 0;
  for (const QString& file : files) {
    ImageJob job = entry.job;
    job.FileName = file.toStdString();
    const int row = services_.jobs.JobCount();
    if (!services_.jobs.Append(job)) break;
    JobGridModel::RowTexts texts = entry.texts;
    texts[0] = QString::number(row + 1);
    texts[1] = file;
    grid_->SetRow(row + 1, texts);
    ++added;
  }
  if (added < files.size()) {
    services_.dialogs.ShowMessage(
        this, MessageKind::Warning,
        QStringLiteral("%1 of the %2 chosen files were left out: the list holds at most %3 images. "
                       "A run leaves the list as it is; only \"Clear list\" empties it to make room.")
            .arg(files.size() - added)
            .arg(files.size())
            .arg(JobTable::kCapacity));
  }
}

void Tcodice::eliminalistaClick() {
  grid_->ClearRows(services_.jobs.JobCount());
  services_.jobs.Clear();
  msg->clear();
}

void Tcodice::puntiClick() {
  const bool subsampled = punti->ItemIndex() == 1;
  parametro1->setEnabled(subsampled);
  SetCaption(Labelp1, subsampled ? QStringLiteral("Sub. factor:") : QStringLiteral("No Parameter"));
  soglia->SetItemIndex(1);
}

void Tcodice::sogliaClick() {
  const bool slope = soglia->ItemIndex() == 1;
  parametro2->setEnabled(slope);
  SetCaption(Labelp2, slope ? QStringLiteral("Slope:") : QStringLiteral("No Parameter"));
}

void Tcodice::formatoChange() { qualita->setEnabled(TakesQuality(formato->currentIndex())); }

void Tcodice::OnLogLine(const QString& line) { msg->appendPlainText(line); }

void Tcodice::OnProgress(int finished, int total) {
  // A maximum of 0 would turn the bar into a busy indicator; an empty run shows an empty bar.
  globale->setMaximum(std::max(total, 1));
  // Jobs added during the run go past the count the bar was set up with.
  globale->setValue(std::min(finished, total));
}

void Tcodice::OnImageStarted(int, const QString& source_path) {
  source_path_ = source_path.toStdString();
  base_path_ = BasePathOf(source_path_);
}

void Tcodice::OnImageSaved(const SavedImage& image) {
  result_path_ = image.result_path;
  immorig_.sorgente = image.source;
  immfina_.destinazione = image.result;
}

void Tcodice::OnRunEnded() {
  const BatchResult& result = runner_->LastResult();
  esegui->setEnabled(true);
  if (result.outcome == BatchOutcome::Failed)
    services_.dialogs.ShowMessage(this, MessageKind::Critical, FromUtf8(result.error));
  else if (result.outcome == BatchOutcome::Completed)
    services_.dialogs.ShowMessage(this, MessageKind::Information, QString::fromUtf8(kDoneMessage));
  emit RunEnded();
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
