/*
 * Keeps all that the grid needs to know of a column in one table row: its header, width, tip rule
 * and the function that makes its cell text. The public functions look the row up by the column's
 * enum value, so the table must follow JobColumn's order, which is checked while compiling. Cell
 * text comes partly from the job's coded fields and partly from its notes, which hold the typed
 * numbers and the status.
 */
#include "ui/job_columns.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "engine/text_tables.h"
#include "ui/result_formats.h"

namespace orvex::ui {
namespace {

template <std::size_t N, typename Code>
QString NameOf(const std::array<std::string_view, N>& names, Code code) {
  // The enum value is the index, so a name table must list its names in the enum's order.
  const std::string_view name = names[static_cast<std::size_t>(code)];
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The numbers show as typed; a mode without its number says so.
QString FactorText(const ImageJob& job, const JobNotes& notes) {
  return job.SubsetMode == SubsetMode::Subsampled ? notes.typed.factor : QStringLiteral("No");
}

QString SlopeText(const ImageJob& job, const JobNotes& notes) {
  return job.Shape == Shape::Slope ? notes.typed.slope : QStringLiteral("+inf");
}

QString SaveAsText(const ImageJob& job, const JobNotes& notes) {
  const QString name = ResultFormatText(job.ResultFormat);
  // The typed quality follows the format's name after a space; other formats show the name alone.
  return TakesQuality(job.ResultFormat) ? name + QLatin1Char(' ') + notes.typed.quality : name;
}

struct ColumnSpec {
  JobColumn column;
  const char* header;
  int width;
  bool tips_whole_text;
  // A plain function pointer: a lambda in the table must capture nothing and work from its two
  // arguments.
  QString (*text)(const ImageJob& job, const JobNotes& notes);
};

// Every column once, in JobColumn's order.
constexpr ColumnSpec kColumns[] = {
    {JobColumn::FileName, "File name", 254, true,
     [](const ImageJob& job, const JobNotes&) { return QString::fromStdString(job.FileName); }},
    {JobColumn::Subset, "Subset selection", 105, false,
     [](const ImageJob& job, const JobNotes&) { return NameOf(SubsetNames, job.SubsetMode); }},
    {JobColumn::SubFactor, "Sub-sampling", 33, false, FactorText},
    {JobColumn::Shape, "Shape of chr. comp.", 94, false,
     [](const ImageJob& job, const JobNotes&) { return NameOf(ShapeNames, job.Shape); }},
    {JobColumn::Slope, "Slope", 36, false, SlopeText},
    {JobColumn::Scaling, "Scaling", 52, false,
     [](const ImageJob& job, const JobNotes&) { return NameOf(ScalingNames, job.Scaling); }},
    {JobColumn::Distance, "Distance", 89, false,
     [](const ImageJob& job, const JobNotes&) { return NameOf(DistanceNames, job.DistanceKind); }},
    {JobColumn::Alfa, "Alfa", 54, false, [](const ImageJob&, const JobNotes& notes) { return notes.typed.alfa; }},
    {JobColumn::SaveAs, "Save as", 70, false, SaveAsText},
    {JobColumn::Status, "Status", 150, true,
     [](const ImageJob&, const JobNotes& notes) { return StatusText(notes.status); }},
};

// If the rows of Shape and Slope were swapped, index 3 would hold column 4 and the build would
// stop.
constexpr bool InColumnOrder() {
  for (std::size_t i = 0; i < std::size(kColumns); ++i)
    if (static_cast<std::size_t>(kColumns[i].column) != i) return false;
  // A missing last row leaves the other indexes right, so only the count reveals it.
  return std::size(kColumns) == kJobColumnCount;
}
static_assert(InColumnOrder(), "one row per column, in JobColumn's order");

const ColumnSpec& SpecOf(JobColumn column) { return kColumns[static_cast<std::size_t>(column)]; }

}  // namespace

QString ColumnHeader(JobColumn column) { return QString::fromLatin1(SpecOf(column).header); }

int ColumnWidth(JobColumn column) { return SpecOf(column).width; }

bool ColumnTipsWholeText(JobColumn column) { return SpecOf(column).tips_whole_text; }

QString ColumnText(JobColumn column, const ImageJob& job, const JobNotes& notes) {
  return SpecOf(column).text(job, notes);
}

}  // namespace orvex::ui
