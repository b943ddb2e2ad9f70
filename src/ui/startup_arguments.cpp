/*
 * Reads the command line into a StartupArguments without printing or exiting, which is left to the
 * caller. AsksOnlyForText is a lighter scan of the same arguments that needs no parser, and its
 * option spellings must match those declared in ParseStartupArguments.
 */
#include "ui/startup_arguments.h"

#include <QCommandLineParser>

namespace orvex::ui {

StartupArguments ParseStartupArguments(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Enhances the colours of photographs in a batch. The files and the pictures "
                     "directly inside the folders named are added as jobs with the window's "
                     "initial parameters."));
  const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                       QStringLiteral("Show this help and exit."));
  const QCommandLineOption version_option({QStringLiteral("V"), QStringLiteral("version")},
                                          QStringLiteral("Show the version and exit."));
  parser.addOption(help_option);
  parser.addOption(version_option);
  parser.addPositionalArgument(QStringLiteral("files"),
                               QStringLiteral("Pictures, and folders of pictures, to add as jobs."),
                               QStringLiteral("[FILE|FOLDER]..."));

  StartupArguments result;
  // "--" ends the options, so a file whose name starts with '-' can still be named.
  const bool parsed = parser.parse(arguments);
  // Asked for help, the user gets it whatever else the line holds.
  result.help = parser.isSet(help_option);
  result.version = parser.isSet(version_option);
  result.help_text = parser.helpText();
  // On an error the paths stay empty, while the help and version flags and the help text are
  // already filled in.
  if (!parsed) {
    result.error = parser.errorText();
    return result;
  }
  result.paths = parser.positionalArguments();
  return result;
}

bool AsksOnlyForText(const QStringList& arguments) {
  // Starts at 1 because the first argument is the program.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // What follows names files: "-- -h" asks for a file called "-h", not for help.
    if (argument == QLatin1String("--")) return false;
    for (const char* option : {"-h", "--help", "-V", "--version"})
      if (argument == QLatin1String(option)) return true;
  }
  return false;
}

}  // namespace orvex::ui
