#include "ui/radio_group.h"

#include <algorithm>

#include <QButtonGroup>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace orvex::ui {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
  setFlat(true);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    group_->addButton(button, i);
    buttons_.push_back(button);
  }
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) emit ItemIndexChanged(id);
  });
  PlaceItems();
}

int RadioGroup::ItemIndex() const { return group_->checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  if (QRadioButton* button = Item(index)) button->setChecked(true);
}

QRadioButton* RadioGroup::Item(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return buttons_[static_cast<std::size_t>(index)];
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  PlaceItems();
}

QRect RadioGroup::CaptionRect() const {
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
}

void RadioGroup::PlaceItems() {
  if (buttons_.empty()) return;
  // The items share the height below the caption evenly. A full frame with the style's
  // margins would leave the design's 49-pixel groups too little room for two items, so
  // the group is drawn flat: its caption over a rule.
  const int top = CaptionRect().bottom() + 3;
  const int band = std::max(0, height() - top) / ItemCount();
  for (int i = 0; i < ItemCount(); ++i) {
    QRadioButton* button = buttons_[static_cast<std::size_t>(i)];
    const int item_height = std::min(band, button->sizeHint().height());
    button->setGeometry(4, top + i * band + (band - item_height) / 2, width() - 6, item_height);
  }
}

}  // namespace orvex::ui
