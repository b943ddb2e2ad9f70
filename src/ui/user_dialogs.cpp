/*
 * Puts the window's questions and messages to the user through Qt's dialogs. The calls that show a
 * dialog block until it is closed and return the answer, if there is one, as a plain value.
 */
#include "ui/user_dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "io/picture_format.h"

namespace orvex::ui {

QStringList PictureNameFilters() {
  QStringList patterns;
  // The extensions "png" and "jpg" would give "Images (*.png *.jpg)". This filter stands first in
  // the list, so the dialog opens with it.
  for (const std::string_view extension : ReadableExtensions())
    patterns << QStringLiteral("*.") + QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
  return {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("Bitmaps (*.bmp)"),
          QStringLiteral("All files (*)")};
}

QStringList QtUserDialogs::ChoosePictures(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(PictureNameFilters());
  dialog.setSizeGripEnabled(true);
  // An empty list means that the user cancelled.
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

void QtUserDialogs::ShowMessage(QWidget* parent, MessageKind kind, const QString& text) {
  const QString title = QString::fromUtf8(kApplicationTitle);
  switch (kind) {
    case MessageKind::Information:
      QMessageBox::information(parent, title, text);
      return;
    case MessageKind::Warning:
      QMessageBox::warning(parent, title, text);
      return;
    case MessageKind::Critical:
      QMessageBox::critical(parent, title, text);
      return;
  }
}

// No is the default button, so pressing Enter at once does not confirm, and any result other than
// Yes counts as a refusal.
bool QtUserDialogs::Confirm(QWidget* parent, const QString& question) {
  return QMessageBox::question(parent, QString::fromUtf8(kApplicationTitle), question,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

bool QtUserDialogs::OfferToOpenFolder(QWidget* parent, const QString& text, const QString& folder) {
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(kApplicationTitle), text, QMessageBox::Ok, parent);
  QPushButton* open = box.addButton(QStringLiteral("Open folder"), QMessageBox::ActionRole);
  open->setToolTip(folder);
  box.setDefaultButton(QMessageBox::Ok);
  box.exec();
  // A button added by text has no standard code to compare with the result of exec, so the clicked
  // button itself is compared. The box owns it, so this must happen while the box exists.
  return box.clickedButton() == open;
}

void QtUserDialogs::OpenFolder(const QString& folder) {
  // A file URL handed to the desktop: the folder's name can never be read as a command
  // or an option, whatever characters it holds.
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace orvex::ui
