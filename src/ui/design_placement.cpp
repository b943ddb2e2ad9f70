/*
 * Places captions and number boxes at the form's fixed pixel positions, with captions sized to
 * their text.
 */
#include "ui/design_placement.h"

#include <QLabel>
#include <QLineEdit>

namespace orvex::ui {

QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

void SetCaption(QLabel* label, const QString& caption) {
  label->setText(caption);
  // The resize keeps the top left corner, so a longer caption grows to the right over whatever
  // stands there.
  label->adjustSize();
}

QLineEdit* PlaceEdit(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
  auto* edit = Place(new QLineEdit(text, parent), name, left, top, width, 21);
  edit->setTextMargins(0, 0, 0, 0);
  return edit;
}

}  // namespace orvex::ui
