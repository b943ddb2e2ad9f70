/*
 * Shows the job table as a grid with a fixed number of rows, and passes changes to the list on to
 * the table before telling the views. As the row count stays at the capacity, adding and removing
 * jobs is announced as changed cells, not as inserted or removed rows. Nothing is cached: a cell's
 * text is made on request from the table's job and its payload, so a change made directly in the
 * table would not be announced.
 */
#include "ui/job_grid_model.h"

#include <algorithm>
#include <any>
#include <optional>

namespace orvex::ui {

JobGridModel::JobGridModel(JobTable& jobs, int capacity, QObject* parent)
    : QAbstractTableModel(parent), jobs_(jobs), capacity_(capacity) {}

bool JobGridModel::AppendJob(const ImageJob& job, const TypedNumbers& typed) {
  // The count before appending is also the index of the row the new job fills.
  const int row = JobCount();
  if (row >= capacity_) return false;
  jobs_.Append(job, JobNotes{typed, {}});
  RowsChanged(row, row);
  return true;
}

void JobGridModel::ClearJobs() {
  // Taken before clearing, as the rows that have just become empty must be announced too.
  const int count = JobCount();
  jobs_.Clear();
  if (count > 0) RowsChanged(0, count - 1);
}

void JobGridModel::RemoveJobs(const std::vector<int>& rows) {
  const int count = JobCount();
  // The jobs below the lowest removed row move up, so all from there to the old end is announced:
  // removing rows 2 and 4 of six jobs announces 2 to 5. Starting at the count means that no usable
  // row gives no signal.
  int first = count;
  for (int row : rows)
    if (row >= 0) first = std::min(first, row);
  jobs_.RemoveRows(rows);
  if (first < count) RowsChanged(first, count - 1);
}

bool JobGridModel::ReplaceParameters(int row, const ImageJob& parameters, const TypedNumbers& typed) {
  if (!jobs_.ReplaceParameters(row, parameters, JobNotes{typed, {}})) return false;
  RowsChanged(row, row);
  return true;
}

void JobGridModel::SetStatus(int row, const JobStatus& status) {
  // The payload is replaced whole, so the typed numbers are fetched and written back with the new
  // status.
  JobNotes notes = NotesOf(row);
  notes.status = status;
  if (!jobs_.SetPayload(row, std::move(notes))) return;
  const QModelIndex cell = index(row, static_cast<int>(JobColumn::Status));
  emit dataChanged(cell, cell);
}

void JobGridModel::ResetStatuses() {
  const int count = JobCount();
  for (int row = 0; row < count; ++row) {
    JobNotes notes = NotesOf(row);
    notes.status = {};
    jobs_.SetPayload(row, std::move(notes));
  }
  // One signal for the whole column, after all rows are reset.
  const int status = static_cast<int>(JobColumn::Status);
  if (count > 0) emit dataChanged(index(0, status), index(count - 1, status));
}

JobStatus JobGridModel::Status(int row) const { return NotesOf(row).status; }

// A valid parent is a cell, and cells of a table have no children.
int JobGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : capacity_; }

int JobGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJobColumnCount; }

QVariant JobGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const auto column = static_cast<JobColumn>(index.column());
  // A long path or reason is cut short in its cell; the tip shows it whole.
  if (role == Qt::ToolTipRole && !ColumnTipsWholeText(column)) return {};
  const std::optional<ImageJob> job = jobs_.Row(index.row());
  const QString text = job ? ColumnText(column, *job, NotesOf(index.row())) : QString();
  if (role == Qt::ToolTipRole && text.isEmpty()) return {};
  return text;
}

QVariant JobGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    // The design's column widths are narrower than some header texts; the tip shows them whole.
    if ((role == Qt::DisplayRole || role == Qt::ToolTipRole) && section >= 0 && section < kJobColumnCount)
      return ColumnHeader(static_cast<JobColumn>(section));
    return {};
  }
  if (role == Qt::DisplayRole) return section < JobCount() ? QString::number(section + 1) : QString();
  return {};
}

Qt::ItemFlags JobGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

JobNotes JobGridModel::NotesOf(int row) const {
  const std::any payload = jobs_.Payload(row);
  // Given a pointer, any_cast returns null instead of throwing when the payload is empty or of
  // another type; default notes then serve.
  const auto* notes = std::any_cast<JobNotes>(&payload);
  return notes ? *notes : JobNotes{};
}

void JobGridModel::RowsChanged(int first_row, int last_row) {
  // Rows from the capacity on have no valid index to announce.
  last_row = std::min(last_row, capacity_ - 1);
  if (first_row > last_row) return;
  emit dataChanged(index(first_row, 0), index(last_row, kJobColumnCount - 1));
  // Row numbers appear and vanish with the jobs, and dataChanged does not cover headers.
  emit headerDataChanged(Qt::Vertical, first_row, last_row);
}

}  // namespace orvex::ui
