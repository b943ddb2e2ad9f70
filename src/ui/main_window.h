#pragma once

#include <string>

#include <QLocale>
#include <QWidget>

#include "engine/batch_run.h"
#include "engine/job_table.h"
#include "ui/batch_runner.h"
#include "ui/picture_holders.h"
#include "ui/user_dialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace orvex::ui {

class JobGridModel;
class RadioGroup;

// What the window works with but does not own.
struct WindowServices {
  JobTable& jobs;
  UserDialogs& dialogs;
  const Clock& clock;
  QLocale locale = QLocale();  // reads the typed numbers, writes the result names
  BatchRunner::LineTap worker_line_tap = {};
};

// The main window: the parameter controls, the job grid, the log and the progress bar.
// Its controls carry the design's names as object names.
class Tcodice : public QWidget {
  Q_OBJECT

 public:
  explicit Tcodice(WindowServices services, QWidget* parent = nullptr);
  ~Tcodice() override;

  // The grid's text at grid row `row` (0: the header row) and column `column` (0: the
  // job number).
  [[nodiscard]] QString GridCell(int row, int column) const;
  [[nodiscard]] bool IsRunning() const;

  // The last image of the last run.
  [[nodiscard]] const std::string& SourcePath() const { return source_path_; }
  [[nodiscard]] const std::string& BasePath() const { return base_path_; }
  [[nodiscard]] const std::string& ResultPath() const { return result_path_; }
  [[nodiscard]] const Timmorig& immorig() const { return immorig_; }
  [[nodiscard]] const Timmfina& immfina() const { return immfina_; }

 public slots:
  void eseguiClick();
  void nuovaimgClick();
  void eliminalistaClick();
  void puntiClick();
  void sogliaClick();
  void formatoChange();

 signals:
  // A run has ended and its closing message, if any, has been shown.
  void RunEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void SetTabOrder();
  void OnLogLine(const QString& line);
  void OnProgress(int finished, int total);
  void OnImageStarted(int index, const QString& source_path);
  void OnImageSaved(const SavedImage& image);
  void OnRunEnded();

  WindowServices services_;
  BatchRunner* runner_;
  JobGridModel* grid_;

  std::string source_path_;
  std::string base_path_;
  std::string result_path_;
  Timmorig immorig_;
  Timmfina immfina_;

  // Controls, owned by their Qt parents.
  QWidget* form_ = nullptr;
  QPushButton* esegui = nullptr;
  QPushButton* nuovaimg = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  RadioGroup* punti = nullptr;
  QLineEdit* parametro1 = nullptr;
  QLabel* Labelp1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  RadioGroup* soglia = nullptr;
  QLabel* Labelp2 = nullptr;
  QLineEdit* parametro2 = nullptr;
  QPushButton* eliminalista = nullptr;
  QTableView* tabella = nullptr;
  QPlainTextEdit* msg = nullptr;
  RadioGroup* scala = nullptr;
  QLineEdit* a = nullptr;
  QProgressBar* globale = nullptr;
  QLabel* Label2 = nullptr;
  QCheckBox* gw = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QGroupBox* GroupBox5 = nullptr;
  // Added beside the design's controls, named in its manner: the result format ("Save
  // as") and the quality of JPEG and WebP results, with their captions.
  QLabel* Label10 = nullptr;
  QComboBox* formato = nullptr;
  QLabel* Label11 = nullptr;
  QLineEdit* qualita = nullptr;
};

}  // namespace orvex::ui
