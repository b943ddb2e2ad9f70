#pragma once

#include <array>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include "ui/job_status.h"

namespace orvex::ui {

// The texts of the job grid, addressed as the grid shows them: row 0 is the header row
// and column 0 the number column, both fixed; job i is row i + 1. The view shows row 0 as
// its horizontal header and column 0 as its vertical header, so they stay in place
// while the cells scroll. The cells are display only; the jobs themselves live in the
// JobTable. The last column is each job's status, as the runs report it; the result
// format ("Save as") is the one before it.
class JobGridModel final : public QAbstractTableModel {
 public:
  static constexpr int kColumns = 11;
  static constexpr int kFileNameColumn = 1;
  static constexpr int kResultFormatColumn = kColumns - 2;
  static constexpr int kStatusColumn = kColumns - 1;
  using RowTexts = std::array<QString, kColumns>;

  JobGridModel(QStringList header, int job_rows, QObject* parent = nullptr);

  // Grid row `grid_row` (1 ... job rows) gets `texts`, column 0 included; a new job
  // waits, whatever `texts` holds in the status column.
  void SetRow(int grid_row, const RowTexts& texts);
  // Empties grid rows 1 ... `last_grid_row`; the header row stays.
  void ClearRows(int last_grid_row);
  // Removes the listed grid rows of rows 1 ... `last_grid_row`; the rows below move up
  // and every job keeps its number in column 0 in step with its new row.
  void RemoveRows(std::vector<int> grid_rows, int last_grid_row);
  void SetStatus(int grid_row, const JobStatus& status);
  // The status of grid row `grid_row` (a job's row); a default one for any other row.
  [[nodiscard]] JobStatus Status(int grid_row) const;
  [[nodiscard]] QString Cell(int grid_row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    RowTexts texts;
    JobStatus status;
  };
  void RowsChanged(int first_row, int last_row);

  QStringList header_;  // columns 1 ... kColumns - 1
  std::vector<Row> rows_;
};

}  // namespace orvex::ui
