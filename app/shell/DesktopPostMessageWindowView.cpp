/*
 * Shows the controller's state in a small frameless window near the screen's top right corner.
 * Each change runs refresh(), which copies the texts and then hides the window or sizes, places
 * and shows it. The button only tells the controller; hiding follows from the change it reports.
 * The controller must outlive the view and holds one update function, so it serves one view at a
 * time.
 */
#include "DesktopPostMessageWindowView.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "Bundle.h"
#include "SvgIcon.h"

namespace kc {
namespace {

constexpr int kWidth = 340;
constexpr int kScreenMargin = 12;
// Clear of a panel along the top edge, where trays often sit.
constexpr int kTopMargin = 36;

}  // namespace

DesktopPostMessageWindowView::DesktopPostMessageWindowView(DesktopPostMessageWinController& controller,
                                                           QWidget* parent)
    : QFrame(parent,
             Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      controller_(controller),
      titleLabel_(new QLabel(this)),
      infoLabel_(new QLabel(this)),
      closeButton_(new QToolButton(this)) {
  // Together with the flag that refuses focus, this keeps a message from taking the keyboard away
  // from the window the user is typing in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameShape(QFrame::Box);
  // With the width fixed, a longer message wraps and adds height only.
  setFixedWidth(kWidth);
  auto* icon = new QLabel(this);
  icon->setPixmap(bundleSvgIcon("icon_100_2_32").pixmap(32, 32));
  titleLabel_->setTextFormat(Qt::PlainText);
  QFont bold = titleLabel_->font();
  bold.setBold(true);
  titleLabel_->setFont(bold);
  // By default a label guesses the format, and a file name that looks like tags would be drawn as
  // markup.
  infoLabel_->setTextFormat(Qt::PlainText);
  infoLabel_->setWordWrap(true);
  closeButton_->setAutoRaise(true);
  closeButton_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  closeButton_->setToolTip(Bundle::mainBundle().localizedString("closeButtonMessageText"));

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(titleLabel_, 0, 1);
  layout->addWidget(closeButton_, 0, 2, Qt::AlignTop);
  layout->addWidget(infoLabel_, 1, 1, 1, 2);
  // The text column takes the spare width, which keeps the close button at the right edge.
  layout->setColumnStretch(1, 1);

  connect(closeButton_, &QToolButton::clicked, this, [this] { controller_.closeWindow(); });
  controller_.setViewUpdate([this] { refresh(); });
  refresh();
}

// The update function holds a bare `this`, so it must be taken back before the view is gone.
DesktopPostMessageWindowView::~DesktopPostMessageWindowView() { controller_.setViewUpdate({}); }

void DesktopPostMessageWindowView::refresh() {
  const DesktopPostMessageWinController::View& view = controller_.view();
  setWindowTitle(view.title);
  titleLabel_->setText(view.title);
  infoLabel_->setText(view.infoText);
  if (!view.visible) {
    hide();
    return;
  }
  // Sized before it is placed and shown, so the window appears at its final size and position.
  adjustSize();
  placeAtTopRight();
  show();
  // Only a new message lifts the window; another refresh of the same one leaves the stacking order
  // alone.
  if (view.raiseCount != raisedAt_) {
    raisedAt_ = view.raiseCount;
    raise();
  }
}

void DesktopPostMessageWindowView::placeAtTopRight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // On an available area 1920 wide starting at 0, 0, right() is 1919, so x is 1919 - 340 - 12 =
  // 1567 and y is 36.
  move(area.right() - width() - kScreenMargin, area.top() + kTopMargin);
}

}  // namespace kc
