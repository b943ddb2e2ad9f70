#pragma once

#include <QString>
#include <QStringList>

#include "support/version.h"

class QWidget;

namespace orvex::ui {

// The open-picture dialog's filters: every format Orvex reads, bitmaps alone, anything.
QStringList PictureNameFilters();

enum class MessageKind { Information, Warning, Critical };

// Everything the window asks the user in a modal dialog. Tests replace it so they can
// drive the window without a dialog blocking them.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // The chosen pictures in the dialog's order; empty when the user cancels.
  virtual QStringList ChoosePictures(QWidget* parent) = 0;
  virtual void ShowMessage(QWidget* parent, MessageKind kind, const QString& text) = 0;
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
};

// The real dialogs: the open-picture dialog and message boxes captioned with the title.
class QtUserDialogs final : public UserDialogs {
 public:
  QStringList ChoosePictures(QWidget* parent) override;
  void ShowMessage(QWidget* parent, MessageKind kind, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& question) override;
};

}  // namespace orvex::ui
