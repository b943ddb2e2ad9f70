#include "ui/user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "io/picture_format.h"

namespace orvex::ui {

QStringList PictureNameFilters() {
  QStringList patterns;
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
