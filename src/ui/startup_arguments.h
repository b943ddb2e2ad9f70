#pragma once

#include <QString>
#include <QStringList>

namespace orvex::ui {

// What `orvex [OPTION]... [FILE|FOLDER]...` asks for: the files and folders to add as
// jobs once the window is open (a desktop entry's %F), or help or the version. Qt's own
// options (-platform, -style, ...) are gone from the arguments by then.
struct StartupArguments {
  QStringList paths;
  bool help = false;
  bool version = false;
  QString error;  // a command line that cannot be followed, said in one line
  QString help_text;
};

// `arguments` as QCoreApplication::arguments() gives them, the program first.
StartupArguments ParseStartupArguments(const QStringList& arguments);

// Whether the arguments ask for help or the version, which a terminal without a display
// can be given: the window system need not be started for them.
bool AsksOnlyForText(const QStringList& arguments);

}  // namespace orvex::ui
