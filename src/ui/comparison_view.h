#pragma once

#include <utility>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

namespace orvex::ui {

// Two pictures of one photo, side by side or one over the other with a split handle
// between them; fitted to the view, or at 100 % and panned with the mouse. There are up to
// three to choose the pair from: the source, its saved result, and the form's settings
// applied to it. The images may be reductions of the picture: every position is reckoned
// in the picture's own pixels, so a reduced image stands in for the full one until that
// arrives, and pictures reduced differently line up.
class ComparisonView final : public QWidget {
  Q_OBJECT

 public:
  enum class Arrangement { SideBySide, Split };
  // Which two pictures are compared, left (or left of the handle) first.
  enum class Pair { SourceAndResult, SourceAndSettings, SettingsAndResult };

  explicit ComparisonView(QWidget* parent = nullptr);

  // `result` null: the source alone. `full_size`: the picture's size in its file.
  void SetPictures(QImage source, QImage result, QSize full_size);
  // No picture, and `message` in its place.
  void ShowMessage(const QString& message);
  // The form's settings applied to the same picture, captioned `caption`.
  void SetSettingsPicture(QImage image, const QString& caption);
  // No picture of the settings, and `message` in its place (empty: the pair shows the
  // other picture alone).
  void SetSettingsMessage(const QString& message);
  void SetPair(Pair pair);
  void SetArrangement(Arrangement arrangement);
  // 100 % (one picture pixel a device pixel) instead of fitted to the view.
  void SetActualSize(bool actual);

  [[nodiscard]] bool IsActualSize() const { return actual_size_; }
  [[nodiscard]] Arrangement arrangement() const { return arrangement_; }
  [[nodiscard]] Pair pair() const { return pair_; }
  [[nodiscard]] const QImage& SourceImage() const { return source_.image; }
  [[nodiscard]] const QImage& ResultImage() const { return result_.image; }
  [[nodiscard]] const QImage& SettingsImage() const { return settings_.image; }
  [[nodiscard]] const QString& SettingsCaption() const { return settings_.caption; }
  [[nodiscard]] const QString& SettingsMessage() const { return settings_.message; }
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
  // One of the pictures, or the message in its place.
  struct Side {
    QImage image;
    QString caption;
    QString message;
    [[nodiscard]] bool IsEmpty() const { return image.isNull() && message.isEmpty(); }
  };
  struct Pane {
    QRect area;
    const Side* side;
    QString caption;
  };
  enum class Drag { None, Pan, Split };

  // The pair's two sides; the second is null when it has nothing to show.
  [[nodiscard]] std::pair<const Side*, const Side*> Sides() const;
  [[nodiscard]] std::vector<Pane> Panes() const;
  [[nodiscard]] bool ComparesTwo() const { return Sides().second != nullptr; }
  // View pixels per picture pixel in `area`.
  [[nodiscard]] double Scale(const QRect& area) const;
  // Where the picture's top left corner lies in the view.
  [[nodiscard]] QPointF Origin(const QRect& area) const;
  [[nodiscard]] double SplitX() const;
  [[nodiscard]] bool NearSplitHandle(QPointF at) const;
  void PanBy(QPointF view_pixels);
  void ClampCentre();
  void DrawPicture(QPainter& painter, const QRect& area, const QImage& image, const QRectF& clip) const;
  // The side's picture, or its message in the part of `clip` that it has.
  void DrawSide(QPainter& painter, const QRect& area, const Side& side, const QRectF& clip) const;
  void UpdateCursor(QPointF at);

  Side source_{{}, QStringLiteral("Source"), {}};
  Side result_{{}, QStringLiteral("Result"), {}};
  Side settings_;
  QSize full_size_;
  QString message_;
  Arrangement arrangement_ = Arrangement::SideBySide;
  Pair pair_ = Pair::SourceAndResult;
  bool actual_size_ = false;
  QPointF centre_;
  double split_ = 0.5;
  Drag drag_ = Drag::None;
  QPointF last_mouse_;
};

}  // namespace orvex::ui
