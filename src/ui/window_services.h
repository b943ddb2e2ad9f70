#pragma once

#include <QLocale>

#include "engine/batch_run.h"
#include "engine/job_table.h"
#include "ui/batch_runner.h"
#include "ui/user_dialogs.h"

namespace orvex::ui {

// What the window works with but does not own.
struct WindowServices {
  JobTable& jobs;
  UserDialogs& dialogs;
  const Clock& clock;
  QLocale locale = QLocale();  // reads the typed numbers, writes the result names
  BatchRunner::LineTap worker_line_tap = {};
};

}  // namespace orvex::ui
