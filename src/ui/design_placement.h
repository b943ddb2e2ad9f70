#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace orvex::ui {

// The window's controls stand where its design put them, in pixels of the form, and carry
// the design's names as object names, which is how tests and users address them.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// Labels take the size of their caption, as a design label does; `left` and `top` stay.
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);
void SetCaption(QLabel* label, const QString& caption);

// A number box of the design's height, its text from the box's left edge.
QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QString& text, int left, int top, int width);

}  // namespace orvex::ui
