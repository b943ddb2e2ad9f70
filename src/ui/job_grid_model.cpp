#include "ui/job_grid_model.h"

#include <algorithm>

namespace orvex::ui {

JobGridModel::JobGridModel(QStringList header, int job_rows, QObject* parent)
    : QAbstractTableModel(parent), header_(std::move(header)), rows_(static_cast<std::size_t>(job_rows)) {}

void JobGridModel::SetRow(int grid_row, const RowTexts& texts) {
  const int row = grid_row - 1;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  Row& target = rows_[static_cast<std::size_t>(row)];
  target.texts = texts;
  target.status = JobStatus{};
  target.texts[kStatusColumn] = StatusText(target.status);
  RowsChanged(row, row);
}

void JobGridModel::ClearRows(int last_grid_row) {
  const int last = std::min(last_grid_row, static_cast<int>(rows_.size()));
  if (last < 1) return;
  for (int row = 0; row < last; ++row) rows_[static_cast<std::size_t>(row)] = Row{};
  RowsChanged(0, last - 1);
}

void JobGridModel::RemoveRows(std::vector<int> grid_rows, int last_grid_row) {
  const int last = std::min(last_grid_row, static_cast<int>(rows_.size()));
  std::sort(grid_rows.begin(), grid_rows.end());
  int kept = 0;
  for (int row = 0; row < last; ++row) {
    if (std::binary_search(grid_rows.begin(), grid_rows.end(), row + 1)) continue;
    Row& moved = rows_[static_cast<std::size_t>(kept)];
    if (kept != row) moved = std::move(rows_[static_cast<std::size_t>(row)]);
    moved.texts[0] = QString::number(kept + 1);
    ++kept;
  }
  for (int row = kept; row < last; ++row) rows_[static_cast<std::size_t>(row)] = Row{};
  if (last >= 1) RowsChanged(0, last - 1);
}

void JobGridModel::SetStatus(int grid_row, const JobStatus& status) {
  const int row = grid_row - 1;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  Row& target = rows_[static_cast<std::size_t>(row)];
  target.status = status;
  target.texts[kStatusColumn] = StatusText(status);
  const QModelIndex cell = index(row, kStatusColumn - 1);
  emit dataChanged(cell, cell);
}

JobStatus JobGridModel::Status(int grid_row) const {
  const int row = grid_row - 1;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(row)].status;
}

QString JobGridModel::Cell(int grid_row, int column) const {
  if (column < 0 || column >= kColumns) return {};
  if (grid_row == 0) return column == 0 ? QString() : header_.value(column - 1);
  const int row = grid_row - 1;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)];
}

int JobGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JobGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns - 1;
}

QVariant JobGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int column = index.column() + 1;
  if (role == Qt::DisplayRole) return Cell(index.row() + 1, column);
  // A long path or reason is elided in its cell; the tip shows it whole.
  if (role == Qt::ToolTipRole && (column == kFileNameColumn || column == kStatusColumn)) {
    const QString text = Cell(index.row() + 1, column);
    if (!text.isEmpty()) return text;
  }
  return {};
}

QVariant JobGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    // The design's column widths are narrower than some header texts; the tip shows them whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return Cell(0, section + 1);
    return {};
  }
  if (role == Qt::DisplayRole) return Cell(section + 1, 0);
  return {};
}

Qt::ItemFlags JobGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void JobGridModel::RowsChanged(int first_row, int last_row) {
  emit dataChanged(index(first_row, 0), index(last_row, kColumns - 2));
  emit headerDataChanged(Qt::Vertical, first_row, last_row);
}

}  // namespace orvex::ui
