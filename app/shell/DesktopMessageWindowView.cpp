/*
 * Mirrors the controller's state in widgets. Each reported change runs refresh(), while clicks and
 * closing go to the controller, whose own change then refreshes the view. The controller must
 * outlive the view, since the destructor still calls it.
 */
#include "DesktopMessageWindowView.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "Bundle.h"
#include "EscapeClosesWindow.h"

namespace kc {

DesktopMessageWindowView::DesktopMessageWindowView(DesktopMessageWinController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller), browser_(new MessageBrowser(this)) {
  closeOnEscape(*this);
  setWindowTitle(Bundle::mainBundle().localizedString("desktopMessageWindowTitle"));
  resize(420, 300);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_);
  connect(browser_, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { controller_.linkClicked(url); });
  controller_.setViewUpdate([view = QPointer<DesktopMessageWindowView>(this)] {
    if (view) view->refresh();
  });
  // Picks up a message that was shown before this view existed.
  refresh();
}

DesktopMessageWindowView::~DesktopMessageWindowView() { controller_.setViewUpdate({}); }

void DesktopMessageWindowView::refresh() {
  const DesktopMessageWinController::View& state = controller_.view();
  // Setting the same page again would lose the reader's scroll position, so only a different text
  // is loaded.
  if (state.page != shownPage_) {
    shownPage_ = state.page;
    browser_->setHtml(shownPage_);
  }
  presence_.follow(*this, state.visible, state.raiseCount);
}

void DesktopMessageWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  controller_.closeDesktopMessage();
}

}  // namespace kc
