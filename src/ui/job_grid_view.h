#pragma once

#include <QTableView>

namespace orvex::ui {

class JobGridModel;

// The job grid as the design shows it: the columns at the design's widths, the file
// name's taking whatever width the others leave; the job numbers in a fixed column at the
// left; whole rows selected, nothing edited; one tab stop.
class JobGridView final : public QTableView {
 public:
  JobGridView(JobGridModel* model, QWidget* parent);

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void FitFileNameColumn();
};

}  // namespace orvex::ui
