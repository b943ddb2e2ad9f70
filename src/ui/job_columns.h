#pragma once

#include <QString>

#include "engine/image_job.h"
#include "ui/job_notes.h"

namespace orvex::ui {

// The columns of the job grid, left to right. The job numbers are not one of them: the
// grid shows them as its row headers, so they stay in place while the cells scroll.
enum class JobColumn { FileName, Subset, SubFactor, Shape, Slope, Scaling, Distance, Alfa, SaveAs, Status };
inline constexpr int kJobColumnCount = static_cast<int>(JobColumn::Status) + 1;
// The width of the job numbers.
inline constexpr int kJobNumberWidth = 30;

QString ColumnHeader(JobColumn column);
// The design's width; the file name's is its least, as it takes the grid's spare width.
int ColumnWidth(JobColumn column);
// Whether the column's cells show their whole text in a tip, as a long one is cut short.
bool ColumnTipsWholeText(JobColumn column);
// What the column shows of `job`, whose notes are `notes`.
QString ColumnText(JobColumn column, const ImageJob& job, const JobNotes& notes);

}  // namespace orvex::ui
