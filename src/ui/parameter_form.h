#pragma once

#include <variant>

#include <QLocale>
#include <QString>

#include "engine/image_job.h"
#include "ui/job_notes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace orvex::ui {

class RadioGroup;

// One job's settings as the form shows them: the job every file added with them gets
// (its file name left empty), and its numbers as typed, which the grid shows.
struct FormSettings {
  ImageJob job;
  TypedNumbers typed;
};

// Why the settings shown make no job, in words for the user.
struct SettingProblem {
  enum class Kind {
    Missing,   // a box that its mode needs is empty
    Unusable,  // a box holds no number its parameter can take; the message names the box
  };
  Kind kind;
  QString message;
};

// The parameter controls of the window's form, under the design's object names and at
// its places, showing the initial settings. Choosing a mode enables the box of its number
// and sets the box's caption; choosing a format enables the quality box when the format
// has one. The controls belong to their Qt parents.
struct ParameterForm {
  // Builds the controls on `parent`; their numbers are written and read in `locale`.
  static ParameterForm Build(QWidget* parent, const QLocale& locale);

  // The settings shown, or what keeps them from making a job. A disabled box is not read:
  // its mode needs no number. Nothing is shown to the user; that is the caller's choice.
  // The rules are the batch run's, so a job read here is not refused by the run.
  [[nodiscard]] std::variant<FormSettings, SettingProblem> Read() const;

  QLocale locale;
  RadioGroup* subset = nullptr;    // punti
  QLineEdit* factor = nullptr;     // parametro1
  RadioGroup* shape = nullptr;     // soglia
  QLineEdit* slope = nullptr;      // parametro2
  RadioGroup* scaling = nullptr;   // scala
  QLineEdit* alfa = nullptr;       // a
  QCheckBox* keep_gray = nullptr;  // gw
  QComboBox* format = nullptr;     // formato
  QLineEdit* quality = nullptr;    // qualita
};

}  // namespace orvex::ui
