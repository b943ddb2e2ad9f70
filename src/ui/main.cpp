#include <exception>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "engine/batch_run.h"
#include "engine/job_table.h"
#include "ui/main_window.h"
#include "ui/user_dialogs.h"

int main(int argc, char* argv[]) {
  // The job list lives for the whole program, before and after the window.
  orvex::JobTable jobs;
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("orvex"));
  application.setApplicationDisplayName(QString::fromUtf8(orvex::kApplicationTitle));
  application.setDesktopFileName(QStringLiteral("orvex"));
  application.setWindowIcon(QIcon(QStringLiteral(":/orvex/orvex.png")));

  orvex::ui::QtUserDialogs dialogs;
  orvex::SystemClock clock;
  try {
    orvex::ui::Tcodice codice({jobs, dialogs, clock});
    codice.showMaximized();
    application.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QString::fromUtf8(orvex::kApplicationTitle),
                          QString::fromUtf8(e.what()));
  }
  return 0;
}
