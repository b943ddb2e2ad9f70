#include <cstdio>
#include <exception>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "engine/batch_run.h"
#include "engine/job_table.h"
#include "support/version.h"
#include "ui/main_window.h"
#include "ui/startup_arguments.h"
#include "ui/user_dialogs.h"

namespace {

// Help, the version or what is wrong with the command line, on the terminal; the exit
// status of the answer.
int AnswerInText(const orvex::ui::StartupArguments& arguments) {
  if (arguments.help) {
    std::fputs(qPrintable(arguments.help_text), stdout);
    return 0;
  }
  if (arguments.version) {
    std::printf("orvex %s\n", orvex::kVersion);
    return 0;
  }
  std::fprintf(stderr, "orvex: %s\nTry 'orvex --help' for more information.\n", qPrintable(arguments.error));
  return 2;
}

QStringList ArgumentsOf(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (orvex::ui::AsksOnlyForText(ArgumentsOf(argc, argv))) {
    QCoreApplication core(argc, argv);
    return AnswerInText(orvex::ui::ParseStartupArguments(QCoreApplication::arguments()));
  }

  // The job list lives for the whole program, before and after the window.
  orvex::JobTable jobs;
  QApplication application(argc, argv);
  // Where QSettings keeps the window's settings between sessions (~/.config/Orvex/orvex.conf).
  application.setOrganizationName(QStringLiteral("Orvex"));
  application.setApplicationName(QStringLiteral("orvex"));
  application.setApplicationVersion(QString::fromUtf8(orvex::kVersion));
  application.setApplicationDisplayName(QString::fromUtf8(orvex::kApplicationTitle));
  application.setDesktopFileName(QStringLiteral("orvex"));
  application.setWindowIcon(QIcon(QStringLiteral(":/orvex/orvex.png")));

  // Qt has taken its own options (-platform, -style, ...) out by now.
  const orvex::ui::StartupArguments arguments = orvex::ui::ParseStartupArguments(QApplication::arguments());
  if (!arguments.error.isEmpty()) return AnswerInText(arguments);

  orvex::ui::QtUserDialogs dialogs;
  orvex::SystemClock clock;
  try {
    orvex::ui::Tcodice codice({jobs, dialogs, clock});
    codice.showMaximized();
    codice.AddPaths(arguments.paths);
    application.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QString::fromUtf8(orvex::kApplicationTitle),
                          QString::fromUtf8(e.what()));
  }
  return 0;
}
