#pragma once

#include <QWidget>

namespace orvex::ui {

// One of the big arrows of the flow picture across the top of the window (input ->
// comparison -> scaling -> output); a large letter is drawn over each.
class FlowArrow : public QWidget {
 public:
  explicit FlowArrow(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvex::ui
