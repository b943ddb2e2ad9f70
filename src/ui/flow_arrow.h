#pragma once

#include <QString>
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

// One step of the flow picture: the large `letter` with the arrow it is drawn over.
void PlaceFlowStep(QWidget* parent, const char* letter_name, const QString& letter, int letter_left,
                   const char* arrow_name, int arrow_left);

}  // namespace orvex::ui
