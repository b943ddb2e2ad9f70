#include "ui/job_status.h"

namespace orvex::ui {

QString StatusText(const JobStatus& status) {
  switch (status.state) {
    case JobState::Waiting:
      return QStringLiteral("Waiting");
    case JobState::Running:
      return QStringLiteral("Running: %1%").arg(status.percent);
    case JobState::Done:
      return QStringLiteral("Done: %1").arg(status.computation_time);
    case JobState::Failed:
      // One line in the cell; the cell's tip shows the same text whole.
      return QStringLiteral("Failed: %1")
          .arg(QString(status.reason).replace(QLatin1Char('\n'), QLatin1Char(' ')));
  }
  return {};
}

}  // namespace orvex::ui
