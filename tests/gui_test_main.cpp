#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

// The GUI tests drive real widgets; they need an application object and no display. What
// the window keeps between sessions goes to a folder of the run's own, under names of the
// tests', never into the user's settings.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  const QTemporaryDir settings;
  if (!settings.isValid()) return 1;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QApplication::setOrganizationName(QStringLiteral("orvex-tests"));
  QApplication::setApplicationName(QStringLiteral("orvex-window-tests"));
  return RUN_ALL_TESTS();
}
