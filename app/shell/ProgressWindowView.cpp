#include "ProgressWindowView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "Bundle.h"

namespace kc {

namespace {

QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

ProgressWindowView::ProgressWindowView(ProgressWinController& controller, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      fileName_(plainLabel(this)),
      progress_(new QProgressBar(this)),
      proceeded_(plainLabel(this)),
      remaining_(plainLabel(this)),
      cancelButton_(new QPushButton(Bundle::mainBundle().localizedString("cancel"), this)) {
  setWindowModality(Qt::ApplicationModal);
  progress_->setTextVisible(false);
  fileName_->setMinimumWidth(360);
  cancelButton_->setAutoDefault(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(fileName_, 0, 0, 1, 2);
  layout->addWidget(progress_, 1, 0, 1, 2);
  layout->addWidget(proceeded_, 2, 0);
  layout->addWidget(remaining_, 2, 1, Qt::AlignRight);
  layout->addWidget(cancelButton_, 3, 1, Qt::AlignRight);

  connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelAction(); });
  controller_.setViewUpdate([view = QPointer<ProgressWindowView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

ProgressWindowView::~ProgressWindowView() { controller_.setViewUpdate({}); }

void ProgressWindowView::refresh() {
  const ProgressWinController::View& state = controller_.view();
  const ProgressDisplay& display = state.display;
  setWindowTitle(display.title.isEmpty() ? Bundle::mainBundle().localizedString("progressWindowTitle")
                                         : display.title);
  // A long path keeps its start and its file name; the whole path shows in the tooltip.
  const int nameWidth = std::max(fileName_->width(), fileName_->minimumWidth());
  fileName_->setText(fileName_->fontMetrics().elidedText(display.fileName, Qt::ElideMiddle, nameWidth));
  fileName_->setToolTip(display.fileName);
  // A range of 0 to 0 makes the bar busy (indeterminate, animated by the style).
  progress_->setRange(0, display.busy ? 0 : 100);
  progress_->setValue(display.busy ? 0 : int(display.progress));
  proceeded_->setText(display.proceeded);
  remaining_->setText(display.remaining);
  cancelButton_->setEnabled(display.cancelEnabled);
  setVisible(state.visible);
}

void ProgressWindowView::reject() { controller_.cancelAction(); }

}  // namespace kc
