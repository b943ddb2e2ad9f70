#include "ui/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace orvex::ui {

QStringList QtUserDialogs::ChooseBitmaps(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilter(QStringLiteral("Bitmaps (*.bmp)"));
  dialog.setSizeGripEnabled(true);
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

bool QtUserDialogs::Confirm(QWidget* parent, const QString& question) {
  return QMessageBox::question(parent, QString::fromUtf8(kApplicationTitle), question,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace orvex::ui
