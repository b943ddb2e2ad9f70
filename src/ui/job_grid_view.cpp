#include "ui/job_grid_view.h"

#include <algorithm>

#include <QEvent>
#include <QHeaderView>

#include "ui/job_grid_model.h"

namespace orvex::ui {
namespace {

constexpr int kFileName = static_cast<int>(JobColumn::FileName);

}  // namespace

JobGridView::JobGridView(JobGridModel* model, QWidget* parent) : QTableView(parent) {
  setModel(model);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // The grid is one stop: Tab would otherwise walk its 5,000 cells before leaving it.
  // The arrow keys still move the current cell.
  setTabKeyNavigation(false);
  QHeaderView* header_row = horizontalHeader();
  header_row->setDefaultSectionSize(90);
  header_row->setSectionResizeMode(QHeaderView::Interactive);
  header_row->setHighlightSections(false);
  // Several header texts are wider than the design's columns: they are cut with an
  // ellipsis, shown whole in a tip, and the columns can be widened.
  header_row->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header_row->setTextElideMode(Qt::ElideRight);
  // A long path keeps its file name in view; the cell's tip shows the whole path.
  setTextElideMode(Qt::ElideMiddle);
  for (int column = 0; column < kJobColumnCount; ++column)
    header_row->resizeSection(column, ColumnWidth(static_cast<JobColumn>(column)));
  QHeaderView* number_column = verticalHeader();
  number_column->setSectionResizeMode(QHeaderView::Fixed);
  number_column->setDefaultSectionSize(20);
  number_column->setMinimumSectionSize(20);
  number_column->setFixedWidth(kJobNumberWidth);
  number_column->setDefaultAlignment(Qt::AlignCenter);
  number_column->setHighlightSections(false);

  connect(header_row, &QHeaderView::sectionResized, this, [this](int column) {
    if (column != kFileName) FitFileNameColumn();
  });
}

bool JobGridView::viewportEvent(QEvent* event) {
  // A viewport whose size changed while the window was still hidden is shown without a
  // resize event.
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) FitFileNameColumn();
  return QTableView::viewportEvent(event);
}

void JobGridView::FitFileNameColumn() {
  QHeaderView* header_row = horizontalHeader();
  int others = 0;
  for (int section = 0; section < header_row->count(); ++section)
    if (section != kFileName) others += header_row->sectionSize(section);
  const int spare = viewport()->width() - others;
  header_row->resizeSection(kFileName, std::max(ColumnWidth(JobColumn::FileName), spare));
}

}  // namespace orvex::ui
