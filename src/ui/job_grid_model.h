#pragma once

#include <vector>

#include <QAbstractTableModel>

#include "engine/image_job.h"
#include "engine/job_table.h"
#include "ui/job_columns.h"
#include "ui/job_notes.h"

namespace orvex::ui {

// The job grid's model: a view of the window's JobTable, row i showing job i in the
// columns of JobColumn, and the job's number as its row header. It has room for
// `capacity` jobs, so the grid shows that many rows and those past the last job are
// empty. The jobs, and the notes the window keeps with each (its row's payload), live in
// the table alone; the window changes the list through this model, so the grid follows.
class JobGridModel final : public QAbstractTableModel {
 public:
  JobGridModel(JobTable& jobs, int capacity, QObject* parent = nullptr);

  [[nodiscard]] int JobCount() const { return jobs_.JobCount(); }
  // Appends `job`, waiting to run, with its numbers as typed; false when the list is full.
  bool AppendJob(const ImageJob& job, const TypedNumbers& typed);
  void ClearJobs();
  // Removes the jobs at `rows`; the jobs below move up and take their new numbers.
  void RemoveJobs(const std::vector<int>& rows);
  // The job at `row` keeps its file and takes the parameters of `parameters`, with their
  // numbers as typed; it waits to run again, as what a run said of it was of the old
  // parameters. False when the row holds no job.
  bool ReplaceParameters(int row, const ImageJob& parameters, const TypedNumbers& typed);
  // A row without a job is left as it is: a report can reach the window after its job
  // has gone.
  void SetStatus(int row, const JobStatus& status);
  // Every job waits to run.
  void ResetStatuses();
  // A default one for a row without a job.
  [[nodiscard]] JobStatus Status(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  [[nodiscard]] JobNotes NotesOf(int row) const;
  void RowsChanged(int first_row, int last_row);

  JobTable& jobs_;
  int capacity_;
};

}  // namespace orvex::ui
