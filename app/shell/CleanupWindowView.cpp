/*
 * Builds the cleanup window's widgets once and from then on only copies state into them. A change
 * in the controller runs the registered callback, which calls refresh(), and that sets every
 * changing widget from one View snapshot. Clicks and close requests go the other way, to the
 * controller, and their effect comes back through the next refresh. The controller must outlive
 * the view, since even the destructor calls it.
 */
#include "CleanupWindowView.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include "Bundle.h"
#include "EscapeClosesWindow.h"

namespace kc {

CleanupWindowView::CleanupWindowView(CleanupWinController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      stateImage_(new QLabel(this)),
      stateAnimation_(new QProgressBar(this)),
      stateText_(new QLabel(this)),
      pathText_(new QLabel(this)),
      progress_(new QProgressBar(this)),
      rateText_(new QLabel(this)),
      stopButton_(new QPushButton(this)) {
  closeOnEscape(*this);
  setWindowTitle(Bundle::mainBundle().localizedString("cleanupWindowTitle"));
  const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
  stateImage_->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(iconSize));
  stateAnimation_->setRange(0, 0);  // a busy indicator
  stateAnimation_->setTextVisible(false);
  // As wide as the still icon, because both share a grid cell and take turns in it.
  stateAnimation_->setFixedWidth(iconSize);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  // Folder names may hold characters that look like markup; plain text shows them as they are.
  pathText_->setTextFormat(Qt::PlainText);
  pathText_->setMinimumWidth(320);
  stateText_->setTextFormat(Qt::PlainText);

  auto* layout = new QGridLayout(this);
  layout->addWidget(stateImage_, 0, 0, 2, 1);
  layout->addWidget(stateAnimation_, 0, 0, 2, 1);
  layout->addWidget(stateText_, 0, 1, 1, 2);
  layout->addWidget(pathText_, 1, 1, 1, 2);
  layout->addWidget(progress_, 2, 1);
  layout->addWidget(rateText_, 2, 2);
  layout->addWidget(stopButton_, 3, 2);

  connect(stopButton_, &QPushButton::clicked, this, [this] { controller_.stopButtonAction(); });
  // The controller tells on the main queue; the view may be gone by then.
  controller_.setViewUpdate([view = QPointer<CleanupWindowView>(this)] {
    if (view) view->refresh();
  });
  // The callback covers later changes only, so the state the controller already has is read here.
  refresh();
}

CleanupWindowView::~CleanupWindowView() { controller_.setViewUpdate({}); }

void CleanupWindowView::refresh() {
  const CleanupWinController::View state = controller_.view();
  const CleanupDisplay& display = state.display;
  stateImage_->setVisible(display.stillImageVisible);
  stateAnimation_->setVisible(display.animeImageVisible);
  stateText_->setText(display.stateText);
  pathText_->setText(display.pathText);
  // The cast drops the fraction: 42.7 would show as 42.
  progress_->setValue(int(display.progressValue));
  rateText_->setText(display.rateText);
  stopButton_->setText(display.buttonTitle);
  stopButton_->setEnabled(display.buttonEnabled);

  // Comes last, so the widgets already hold this state's content when the window's visibility
  // changes.
  presence_.follow(*this, state.visible, state.raiseCount);
}

void CleanupWindowView::closeEvent(QCloseEvent* event) {
  // A refused close leaves the window open, and windowWillClose() is told only about a close that
  // really happens.
  if (!controller_.windowShouldClose()) {
    event->ignore();
    return;
  }
  event->accept();
  controller_.windowWillClose();
}

}  // namespace kc
