#pragma once

#include <array>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

namespace orvex::ui {

// The texts of the job grid, addressed as the grid shows them: row 0 is the header row
// and column 0 the number column, both fixed; job i is row i + 1. The view shows row 0 as
// its horizontal header and column 0 as its vertical header, so they stay in place
// while the cells scroll. The cells are display only; the jobs themselves live in the
// JobTable.
class JobGridModel final : public QAbstractTableModel {
 public:
  static constexpr int kColumns = 10;
  using RowTexts = std::array<QString, kColumns>;

  JobGridModel(QStringList header, int job_rows, QObject* parent = nullptr);

  // Grid row `grid_row` (1 ... job rows) gets `texts`, column 0 included.
  void SetRow(int grid_row, const RowTexts& texts);
  // Empties grid rows 1 ... `last_grid_row`; the header row stays.
  void ClearRows(int last_grid_row);
  [[nodiscard]] QString Cell(int grid_row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QStringList header_;  // columns 1 ... kColumns - 1
  std::vector<RowTexts> rows_;
};

}  // namespace orvex::ui
