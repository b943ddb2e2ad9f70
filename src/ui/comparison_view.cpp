/*
 * Shows two pictures side by side or on either side of a movable split line, fitted to the view or
 * at one picture pixel per screen pixel. The pan position is kept in pixels of the full-size
 * picture and the split as a fraction of its width, so neither depends on how far the images are
 * reduced. Panes decides what is shown where; Scale and Origin map the picture to view pixels, for
 * painting and mouse alike. A change of pictures, pair, arrangement or scale must clamp the centre
 * before the repaint.
 */
#include "ui/comparison_view.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace orvex::ui {
namespace {

constexpr int kPaneGap = 6;
constexpr double kHandleReach = 6;  // view pixels either side of the split line
const QColor kBackground(64, 64, 64);

// `corner` is the box's top right corner with `from_right`, its top left one otherwise.
void DrawCaption(QPainter& painter, const QString& text, QPointF corner, bool from_right) {
  if (text.isEmpty()) return;
  const QFontMetrics metrics = painter.fontMetrics();
  QRectF box(0, 0, metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
  box.moveTopLeft(from_right ? corner - QPointF(box.width(), 0) : corner);
  painter.fillRect(box, QColor(0, 0, 0, 150));
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

ComparisonView::ComparisonView(QWidget* parent) : QWidget(parent) {
  // Without tracking, moves arrive only while a button is held, and the cursor would not change
  // over the split line.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(160, 120);
}

void ComparisonView::SetPictures(QImage source, QImage result, QSize full_size) {
  // The same picture at another reduction keeps the place the user has panned to.
  if (full_size != full_size_) centre_ = QPointF(full_size.width() / 2.0, full_size.height() / 2.0);
  source_.image = std::move(source);
  result_.image = std::move(result);
  // Must be set before ClampCentre, which measures against the new size.
  full_size_ = full_size;
  message_.clear();
  ClampCentre();
  update();
}

void ComparisonView::ShowMessage(const QString& message) {
  // Without a source picture Panes is empty, and paintEvent then draws only the message.
  source_.image = QImage();
  result_.image = QImage();
  settings_ = Side{};
  full_size_ = QSize();
  message_ = message;
  update();
}

void ComparisonView::SetSettingsPicture(QImage image, const QString& caption) {
  settings_ = Side{std::move(image), caption, {}};
  ClampCentre();
  update();
}

void ComparisonView::SetSettingsMessage(const QString& message) {
  // The null image makes DrawSide write the message in this side's part of the view.
  settings_ = Side{{}, {}, message};
  ClampCentre();
  update();
}

void ComparisonView::SetPair(Pair pair) {
  pair_ = pair;
  ClampCentre();
  // The split line may appear or vanish under a resting mouse, which sends no event of its own.
  UpdateCursor(mapFromGlobal(QCursor::pos()));
  update();
}

void ComparisonView::SetArrangement(Arrangement arrangement) {
  arrangement_ = arrangement;
  ClampCentre();
  update();
}

void ComparisonView::SetActualSize(bool actual) {
  if (actual == actual_size_) return;
  actual_size_ = actual;
  ClampCentre();
  UpdateCursor(mapFromGlobal(QCursor::pos()));
  update();
}

std::pair<const ComparisonView::Side*, const ComparisonView::Side*> ComparisonView::Sides() const {
  std::pair<const Side*, const Side*> sides;
  switch (pair_) {
    case Pair::SourceAndResult:
      sides = {&source_, &result_};
      break;
    case Pair::SourceAndSettings:
      sides = {&source_, &settings_};
      break;
    case Pair::SettingsAndResult:
      sides = {&settings_, &result_};
      break;
  }
  // A null second side tells Panes to give the first one the whole view. The first pointer is
  // never null.
  if (sides.second->IsEmpty()) sides.second = nullptr;
  return sides;
}

std::vector<ComparisonView::Pane> ComparisonView::Panes() const {
  if (source_.image.isNull() || full_size_.isEmpty()) return {};
  const auto [left, right] = Sides();
  if (!right) {
    // With the source and settings pair it is the settings picture that is absent, so the note
    // about the result would be wrong.
    const bool waits_for_result = pair_ != Pair::SourceAndSettings;
    return {{rect(), left, waits_for_result ? left->caption + QStringLiteral(" (no result yet)") : left->caption}};
  }
  // One pane stands for both sides here; its caption stays empty because paintEvent draws the two
  // captions itself.
  if (arrangement_ == Arrangement::Split) return {{rect(), left, QString()}};
  // The right pane takes the odd pixel: a width of 807 gives 400 on the left, then the gap, then
  // 401 from x = 406.
  const int left_width = (width() - kPaneGap) / 2;
  return {{QRect(0, 0, left_width, height()), left, left->caption},
          {QRect(left_width + kPaneGap, 0, width() - left_width - kPaneGap, height()), right, right->caption}};
}

// View pixels per pixel of the full-size picture. At a device pixel ratio of 2 the actual size is
// 0.5. Fitted, the tighter direction decides: 4000 x 3000 in 800 x 300 gives min(0.2, 0.1) = 0.1.
double ComparisonView::Scale(const QRect& area) const {
  if (actual_size_) return 1.0 / devicePixelRatioF();
  return std::min(static_cast<double>(area.width()) / full_size_.width(),
                  static_cast<double>(area.height()) / full_size_.height());
}

// Where the picture's top left corner falls in the view, often outside it at actual size. With
// scale 1, an area 800 wide from x = 0 and a centre at 1000, x is 400 - 1000 = -600, which puts
// picture column 1000 in the middle.
QPointF ComparisonView::Origin(const QRect& area) const {
  const double scale = Scale(area);
  const QSizeF shown = QSizeF(full_size_) * scale;
  const QPointF middle(area.x() + area.width() / 2.0, area.y() + area.height() / 2.0);
  // At 100 % the point the user has panned to is in the middle; a picture smaller than
  // the view in a direction stays centred in it.
  const double x = actual_size_ && shown.width() > area.width() ? middle.x() - centre_.x() * scale
                                                                 : middle.x() - shown.width() / 2.0;
  const double y = actual_size_ && shown.height() > area.height() ? middle.y() - centre_.y() * scale
                                                                   : middle.y() - shown.height() / 2.0;
  return {x, y};
}

double ComparisonView::SplitX() const {
  const double x = Origin(rect()).x() + split_ * full_size_.width() * Scale(rect());
  // Panning can carry the split point out of the view; the line then stops at the edge, where it
  // can still be grabbed.
  return std::clamp(x, 0.0, static_cast<double>(width()));
}

bool ComparisonView::NearSplitHandle(QPointF at) const {
  return arrangement_ == Arrangement::Split && ComparesTwo() && std::abs(at.x() - SplitX()) <= kHandleReach;
}

void ComparisonView::ClampCentre() {
  const std::vector<Pane> panes = Panes();
  if (panes.empty()) return;
  // The first pane serves for both, as their widths differ by one pixel at most.
  const QRect& area = panes.front().area;
  const double scale = Scale(area);
  const auto clamp = [](double centre, double half_view, double size) {
    // Keeps the view inside the picture: 4000 wide with a half view of 400 allows 400 to 3600. A
    // view larger than the picture takes the middle; testing that first also keeps std::clamp from
    // getting a lower bound above the upper one, which is undefined.
    return half_view * 2 >= size ? size / 2 : std::clamp(centre, half_view, size - half_view);
  };
  centre_ = {clamp(centre_.x(), area.width() / (2 * scale), full_size_.width()),
             clamp(centre_.y(), area.height() / (2 * scale), full_size_.height())};
}

void ComparisonView::PanBy(QPointF view_pixels) {
  const std::vector<Pane> panes = Panes();
  if (panes.empty()) return;
  // Subtracted because the picture follows the mouse: a drag to the right brings what lies further
  // left into the middle. At scale 0.5, 10 view pixels move the centre by 20.
  centre_ -= view_pixels / Scale(panes.front().area);
  ClampCentre();
  update();
}

void ComparisonView::DrawPicture(QPainter& painter, const QRect& area, const QImage& image,
                                 const QRectF& clip) const {
  const double scale = Scale(area);
  const QPointF origin = Origin(area);
  const QRectF target(origin, QSizeF(full_size_) * scale);
  const QRectF visible = target.intersected(clip);
  if (visible.isEmpty()) return;
  // Only the part in view is handed to the painter: at 100 % a 12 MP picture is mostly
  // outside it.
  const double image_per_picture = static_cast<double>(image.width()) / full_size_.width();
  const QRectF from((visible.topLeft() - origin) / scale * image_per_picture,
                    visible.size() / scale * image_per_picture);
  painter.drawImage(visible, image, from);
}

void ComparisonView::DrawSide(QPainter& painter, const QRect& area, const Side& side, const QRectF& clip) const {
  if (!side.image.isNull()) {
    DrawPicture(painter, area, side.image, clip);
    return;
  }
  // A message in place of a picture (why the settings give none) stays readable within
  // its part of the view, however narrow the split leaves it.
  painter.save();
  painter.setPen(Qt::white);
  painter.drawText(clip.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, side.message);
  painter.restore();
}

void ComparisonView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  const std::vector<Pane> panes = Panes();
  if (panes.empty()) {
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, message_);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (arrangement_ == Arrangement::Split && ComparesTwo()) {
    const auto [left, right] = Sides();
    const QRect& area = panes.front().area;
    const double split_x = SplitX();
    DrawSide(painter, area, *left, QRectF(area.left(), area.top(), split_x - area.left(), area.height()));
    // QRect::right() is the last column inside the area, so the edge is one further.
    DrawSide(painter, area, *right, QRectF(split_x, area.top(), area.right() + 1 - split_x, area.height()));
    const QRectF shown(Origin(area), QSizeF(full_size_) * Scale(area));
    // The line and its handle keep to the part of the picture in view, so the handle stays in
    // sight when the picture is taller than the view.
    const double top = std::max(shown.top(), 0.0);
    const double bottom = std::min(shown.bottom(), static_cast<double>(height()));
    painter.setRenderHint(QPainter::Antialiasing);
    // A wide dark line under a thin white one shows on light and dark pictures alike.
    painter.setPen(QPen(QColor(0, 0, 0, 140), 3));
    painter.drawLine(QPointF(split_x, top), QPointF(split_x, bottom));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(QPointF(split_x, top), QPointF(split_x, bottom));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 140), 1));
    painter.drawEllipse(QPointF(split_x, (top + bottom) / 2), 7, 7);
    DrawCaption(painter, left->caption, QPointF(6, 6), false);
    DrawCaption(painter, right->caption, QPointF(width() - 6, 6), true);
    return;
  }
  for (const Pane& pane : panes) {
    // Restoring drops this pane's clip and pen before the next pane is drawn.
    painter.save();
    painter.setClipRect(pane.area);
    DrawSide(painter, pane.area, *pane.side, pane.area);
    DrawCaption(painter, pane.caption, pane.area.topLeft() + QPointF(6, 6), false);
    painter.restore();
  }
}

void ComparisonView::UpdateCursor(QPointF at) {
  // A drag in progress comes before what lies under the mouse, so the cursor holds when a drag
  // leaves the split line.
  if (drag_ == Drag::Pan) setCursor(Qt::ClosedHandCursor);
  else if (drag_ == Drag::Split || NearSplitHandle(at)) setCursor(Qt::SplitHCursor);
  else if (actual_size_ && !Panes().empty()) setCursor(Qt::OpenHandCursor);
  else unsetCursor();
}

void ComparisonView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The split line is tested first: at actual size a press elsewhere pans, and the line could not
  // be grabbed otherwise.
  if (NearSplitHandle(event->position())) drag_ = Drag::Split;
  else if (actual_size_) drag_ = Drag::Pan;
  last_mouse_ = event->position();
  UpdateCursor(event->position());
}

void ComparisonView::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (drag_ == Drag::Split) {
    // Splitting uses the whole view as its one area, hence rect(). With the origin at 100 and the
    // picture shown 600 wide, a mouse at 250 gives a split of 0.25.
    const double picture_width = full_size_.width() * Scale(rect());
    split_ = std::clamp((at.x() - Origin(rect()).x()) / picture_width, 0.0, 1.0);
    update();
  } else if (drag_ == Drag::Pan) {
    PanBy(at - last_mouse_);
  }
  // Kept up to date on every move, so that PanBy gets just the step since the last event.
  last_mouse_ = at;
  UpdateCursor(at);
}

void ComparisonView::mouseReleaseEvent(QMouseEvent* event) {
  drag_ = Drag::None;
  UpdateCursor(event->position());
}

void ComparisonView::mouseDoubleClickEvent(QMouseEvent* event) {
  const std::vector<Pane> panes = Panes();
  if (panes.empty() || event->button() != Qt::LeftButton) return;
  drag_ = Drag::None;
  if (!actual_size_) {
    // The point double-clicked is the one to look at closely.
    const auto pane = std::find_if(panes.begin(), panes.end(),
                                   [&](const Pane& p) { return p.area.contains(event->position().toPoint()); });
    // A double-click in the gap between the panes is measured from the first one.
    const QRect& area = pane != panes.end() ? pane->area : panes.front().area;
    // Origin and Scale must still be the fitted ones here. SetActualSize then clamps the point at
    // the new scale.
    centre_ = (event->position() - Origin(area)) / Scale(area);
  }
  SetActualSize(!actual_size_);
  // SetActualSize does not emit this itself, so a caller that sets the size gets no echo.
  emit ActualSizeChanged(actual_size_);
}

void ComparisonView::wheelEvent(QWheelEvent* event) {
  if (!actual_size_ || Panes().empty()) return QWidget::wheelEvent(event);
  // The angle is used directly as view pixels: a usual wheel notch of 120 pans by 120. Shift swaps
  // the axes, so a plain wheel can pan sideways.
  QPointF step = event->angleDelta();
  if (event->modifiers() & Qt::ShiftModifier) step = QPointF(step.y(), step.x());
  PanBy(step);
  event->accept();
}

}  // namespace orvex::ui
