#pragma once

#include <QString>

#include "ui/job_status.h"

namespace orvex::ui {

// A job's numbers as the user typed them: the grid shows them so, while the job holds
// them coded (a factor typed "8,9" runs as 8, a slope as its inverse). Each is empty when
// its box was not read.
struct TypedNumbers {
  QString factor;   // parametro1
  QString slope;    // parametro2
  QString alfa;     // a
  QString quality;  // qualita
};

// What the window keeps with each job of the list beside the job itself: the payload of
// the job's row in the JobTable, so it moves and goes with the row.
struct JobNotes {
  TypedNumbers typed;
  JobStatus status;
};

}  // namespace orvex::ui
