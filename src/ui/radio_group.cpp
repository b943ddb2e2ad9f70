#include "ui/radio_group.h"

#include <algorithm>

#include <QButtonGroup>
#include <QEvent>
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
    button->installEventFilter(this);
    buttons_.push_back(button);
  }
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (!checked) return;
    PutTabStopOnSelection();
    emit ItemIndexChanged(id);
  });
  PutTabStopOnSelection();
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

bool RadioGroup::eventFilter(QObject* watched, QEvent* event) {
  // An item that takes the focus becomes the group's tab stop, checked or not (a press
  // released off the item focuses it without selecting it); once the focus leaves, the
  // stop goes back to the selection.
  if (event->type() == QEvent::FocusOut) PutTabStopOnSelection();
  return QGroupBox::eventFilter(watched, event);
}

// Left to itself, Qt enters a group at its first or last item, by the direction of
// travel, until an item has had the focus, and then at whichever had it last; that is not
// the selection once code has changed it (the Subset choice sets the Shape). Only the
// selected item takes Tab focus, so Tab and Shift+Tab land on it; the others keep their
// click focus.
void RadioGroup::PutTabStopOnSelection() {
  const QAbstractButton* selected = group_->checkedButton();
  if (!selected) selected = buttons_.empty() ? nullptr : buttons_.front();
  for (QRadioButton* button : buttons_) {
    const Qt::FocusPolicy policy = button->focusPolicy();
    button->setFocusPolicy(button == selected ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                              : Qt::FocusPolicy(policy & ~Qt::TabFocus));
  }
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
