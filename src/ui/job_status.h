#pragma once

#include <string>

#include <QString>

namespace orvex::ui {

enum class JobState { Waiting, Running, Done, Failed };

// What the runs have told of one job, for its status cell and its preview.
struct JobStatus {
  JobState state = JobState::Waiting;
  int percent = 0;           // Running: of the image
  QString computation_time;  // Done: as the log shows it
  QString reason;            // Failed: the run's message
  std::string result_path;   // Done: the result the run saved
};

// "Waiting", "Running: 42%", "Done: 00:00:37", "Failed: <reason>".
QString StatusText(const JobStatus& status);

}  // namespace orvex::ui
