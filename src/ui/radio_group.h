#pragma once

#include <vector>

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace orvex::ui {

// A captioned box of radio buttons with one selected item, the items stacked evenly
// below the caption. The group is one tab stop, on its selected item; the arrow keys
// move the selection inside it.
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  [[nodiscard]] int ItemIndex() const;
  // Emits ItemIndexChanged when the selection changes, as a click on the item would.
  void SetItemIndex(int index);
  [[nodiscard]] QRadioButton* Item(int index) const;
  [[nodiscard]] int ItemCount() const { return static_cast<int>(buttons_.size()); }
  // Where the style draws the caption; the items go below it.
  [[nodiscard]] QRect CaptionRect() const;

 signals:
  void ItemIndexChanged(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceItems();
  void PutTabStopOnSelection();

  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

}  // namespace orvex::ui
