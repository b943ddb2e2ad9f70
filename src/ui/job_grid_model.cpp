#include "ui/job_grid_model.h"

#include <algorithm>

namespace orvex::ui {

JobGridModel::JobGridModel(QStringList header, int job_rows, QObject* parent)
    : QAbstractTableModel(parent), header_(std::move(header)), rows_(static_cast<std::size_t>(job_rows)) {}

void JobGridModel::SetRow(int grid_row, const RowTexts& texts) {
  const int row = grid_row - 1;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_[static_cast<std::size_t>(row)] = texts;
  emit dataChanged(index(row, 0), index(row, kColumns - 2));
  emit headerDataChanged(Qt::Vertical, row, row);
}

void JobGridModel::ClearRows(int last_grid_row) {
  const int last = std::min(last_grid_row, static_cast<int>(rows_.size()));
  if (last < 1) return;
  for (int row = 0; row < last; ++row) rows_[static_cast<std::size_t>(row)] = RowTexts{};
  emit dataChanged(index(0, 0), index(last - 1, kColumns - 2));
  emit headerDataChanged(Qt::Vertical, 0, last - 1);
}

QString JobGridModel::Cell(int grid_row, int column) const {
  if (column < 0 || column >= kColumns) return {};
  if (grid_row == 0) return column == 0 ? QString() : header_.value(column - 1);
  const int row = grid_row - 1;
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int JobGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JobGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns - 1;
}

QVariant JobGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return Cell(index.row() + 1, index.column() + 1);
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

}  // namespace orvex::ui
