#pragma once

#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

namespace orvex::ui {

// A source picture and its result, side by side or one over the other with a split
// handle between them; fitted to the view, or at 100 % and panned with the mouse. The
// images may be reductions of the picture: every position is reckoned in the picture's
// own pixels, so a reduced image stands in for the full one until that arrives.
class ComparisonView final : public QWidget {
  Q_OBJECT

 public:
  enum class Arrangement { SideBySide, Split };

  explicit ComparisonView(QWidget* parent = nullptr);

  // `result` null: the source alone. `full_size`: the picture's size in its file.
  void SetPictures(QImage source, QImage result, QSize full_size);
  // No picture, and `message` in its place.
  void ShowMessage(const QString& message);
  void SetArrangement(Arrangement arrangement);
  // 100 % (one picture pixel a device pixel) instead of fitted to the view.
  void SetActualSize(bool actual);

  [[nodiscard]] bool IsActualSize() const { return actual_size_; }
  [[nodiscard]] Arrangement arrangement() const { return arrangement_; }
  [[nodiscard]] const QImage& SourceImage() const { return source_; }
  [[nodiscard]] const QImage& ResultImage() const { return result_; }
  [[nodiscard]] QSize FullSize() const { return full_size_; }
  // The picture point at the middle of the view at 100 %.
  [[nodiscard]] QPointF Centre() const { return centre_; }
  // Where the split handle stands, 0 ... 1 of the picture's width.
  [[nodiscard]] double SplitPosition() const { return split_; }

 signals:
  // The user switched between fitted and 100 % in the view itself (a double click).
  void ActualSizeChanged(bool actual);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Pane {
    QRect area;
    const QImage* image;
    QString caption;
  };
  enum class Drag { None, Pan, Split };

  [[nodiscard]] std::vector<Pane> Panes() const;
  // View pixels per picture pixel in `area`.
  [[nodiscard]] double Scale(const QRect& area) const;
  // Where the picture's top left corner lies in the view.
  [[nodiscard]] QPointF Origin(const QRect& area) const;
  [[nodiscard]] double SplitX() const;
  [[nodiscard]] bool NearSplitHandle(QPointF at) const;
  void PanBy(QPointF view_pixels);
  void ClampCentre();
  void DrawPicture(QPainter& painter, const QRect& area, const QImage& image, const QRectF& clip) const;
  void UpdateCursor(QPointF at);

  QImage source_;
  QImage result_;
  QSize full_size_;
  QString message_;
  Arrangement arrangement_ = Arrangement::SideBySide;
  bool actual_size_ = false;
  QPointF centre_;
  double split_ = 0.5;
  Drag drag_ = Drag::None;
  QPointF last_mouse_;
};

}  // namespace orvex::ui
