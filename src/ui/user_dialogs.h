#pragma once

#include <QString>
#include <QStringList>

#include "support/version.h"

class QWidget;

namespace orvex::ui {

// The open-picture dialog's filters: every format Orvex reads, bitmaps alone, anything.
QStringList PictureNameFilters();

enum class MessageKind { Information, Warning, Critical };

// Everything the window asks the user in a modal dialog, and hands to the desktop. Tests
// replace it so they can drive the window without a dialog blocking them or a file
// manager opening.
class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // The chosen pictures in the dialog's order; empty when the user cancels.
  virtual QStringList ChoosePictures(QWidget* parent) = 0;
  virtual void ShowMessage(QWidget* parent, MessageKind kind, const QString& text) = 0;
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
  // An information box with `text` that also offers to open `folder`; true when the user
  // takes the offer.
  virtual bool OfferToOpenFolder(QWidget* parent, const QString& text, const QString& folder) = 0;
  // Shows `folder` in the desktop's file manager.
  virtual void OpenFolder(const QString& folder) = 0;
};

// The real dialogs: the open-picture dialog and message boxes captioned with the title.
class QtUserDialogs final : public UserDialogs {
 public:
  QStringList ChoosePictures(QWidget* parent) override;
  void ShowMessage(QWidget* parent, MessageKind kind, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& question) override;
  bool OfferToOpenFolder(QWidget* parent, const QString& text, const QString& folder) override;
  void OpenFolder(const QString& folder) override;
};

}  // namespace orvex::ui
