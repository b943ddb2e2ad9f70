/*
 * Paints a right-pointing block arrow scaled to its widget, and builds a flow step by laying a
 * large letter over such an arrow. Both parts let the mouse through to what lies beneath them.
 */
#include "ui/flow_arrow.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "ui/design_fonts.h"
#include "ui/design_placement.h"

namespace orvex::ui {

FlowArrow::FlowArrow(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FlowArrow::paintEvent(QPaintEvent*) {
  // A block arrow pointing right, the shape of the symbol-font glyph of the design,
  // filled in a quiet colour so the letter drawn over it stays readable.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  // The arrow's axis lies an eighth of the box's height below its centre: in a 57 by 73 widget the
  // box is 53 by 69, which puts the axis at 36.5 + 8.6, about 45.
  const qreal mid_y = box.center().y() + box.height() / 8;
  const qreal head_half = std::min(box.height(), box.width()) * 0.42;
  const qreal shaft_half = head_half * 0.45;
  const qreal head_start = box.right() - head_half * 1.1;

  QPainterPath arrow;
  arrow.moveTo(box.left(), mid_y - shaft_half);
  arrow.lineTo(head_start, mid_y - shaft_half);
  arrow.lineTo(head_start, mid_y - head_half);
  arrow.lineTo(box.right(), mid_y);
  arrow.lineTo(head_start, mid_y + head_half);
  arrow.lineTo(head_start, mid_y + shaft_half);
  arrow.lineTo(box.left(), mid_y + shaft_half);
  arrow.closeSubpath();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Dark), 1.5));
  painter.setBrush(palette().color(QPalette::Midlight));
  painter.drawPath(arrow);
}

void PlaceFlowStep(QWidget* parent, const char* letter_name, const QString& letter, int letter_left,
                   const char* arrow_name, int arrow_left) {
  Place(new FlowArrow(parent), arrow_name, arrow_left, 40, 57, 73);
  // Created after the arrow, so as the later sibling it is stacked above it.
  QLabel* label = PlaceLabel(parent, letter_name, letter, letter_left, 32);
  label->setFont(LargeLetterFont());
  // PlaceLabel fitted the label to its earlier font; the larger one needs a new fit.
  label->adjustSize();
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace orvex::ui
