#pragma once

#include <variant>

#include <QLocale>
#include <QString>

#include "engine/image_job.h"
#include "ui/job_notes.h"

namespace orvex::ui {

// What the parameter controls hold when "Add images" is pressed. A disabled box is not
// read: its mode needs no parameter.
struct ParameterBoxes {
  int subset_index = 0;  // punti
  bool factor_enabled = false;
  QString factor_text;  // parametro1
  int shape_index = 1;  // soglia
  bool slope_enabled = true;
  QString slope_text;  // parametro2
  int scaling_index = 1;  // scala
  QString alfa_text;  // a
  bool keep_gray = false;  // gw
  int format_index = 0;  // formato, by ResultFormat
  bool quality_enabled = true;
  QString quality_text;  // qualita
};

// The job every file chosen in one use of the dialog gets, its file name left empty, and
// its numbers as typed, which the grid shows.
struct JobTemplate {
  ImageJob job;
  TypedNumbers typed;
};

// The job the boxes describe, read with the user's locale, or a message naming the box
// whose text cannot be used. The rules are the batch run's, so a job accepted here is
// not refused by the run.
std::variant<JobTemplate, QString> ReadParameterBoxes(const ParameterBoxes& boxes,
                                                      const QLocale& locale);

}  // namespace orvex::ui
