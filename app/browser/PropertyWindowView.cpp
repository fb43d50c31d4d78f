/*
 * Builds the properties window and ties it to its controller. open() creates the view first,
 * because the controller needs its centred position and title-bar height, then moves the view to
 * the point the cascade chose. The view shares ownership of the controller, while the controller
 * reaches the view only through a guarded pointer, so neither keeps the other alive in a circle.
 * However the window is closed, closeEvent() is where the controller is told.
 */
#include "PropertyWindowView.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "Bundle.h"
#include "EscapeClosesWindow.h"
#include "SvgIcon.h"

namespace kc {

namespace {

constexpr int kIconSize = 64;

QLabel* textLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Names and paths are shown literally; with automatic detection, a name that contains tags could
  // be rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

std::shared_ptr<PropertyWinController> PropertyWindowView::open(const PropertyFields& fields) {
  auto* view = new PropertyWindowView(fields);
  // The window takes its final size before it is shown, because the centring below uses its width
  // and height.
  view->adjustSize();
  // The first window stands in the middle of the screen, until it has been moved.
  const QRect screen = view->screen()->availableGeometry();
  const QPoint middle = screen.center() - QPoint(view->width() / 2, view->height() / 2);
  auto controller = PropertyWinController::open(
      fields, middle, view->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, view));
  view->controller_ = controller;
  // The controller can outlive its view when someone else holds it, so the pointer is checked
  // before use.
  controller->setViewClose([view = QPointer<PropertyWindowView>(view)] {
    if (view) view->close();
  });
  view->move(controller->topLeft().toPoint());
  view->show();
  view->raise();
  view->activateWindow();
  return controller;
}

PropertyWindowView::PropertyWindowView(const PropertyFields& fields, QWidget* parent)
    : QWidget(parent, Qt::Window),
      icon_(new QLabel(this)),
      name_(textLabel(fields.name, this)),
      kind_(textLabel(fields.kind, this)),
      place_(textLabel(fields.place, this)),
      size_(textLabel(fields.size, this)),
      modDate_(textLabel(fields.modDate, this)) {
  closeOnEscape(*this);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(localized("propertyWindowTitle").arg(fields.name));
  icon_->setPixmap(bundleSvgIcon(fields.icon).pixmap(kIconSize, kIconSize));
  icon_->setFixedSize(kIconSize, kIconSize);
  QFont nameFont = name_->font();
  nameFont.setBold(true);
  name_->setFont(nameFont);
  // Long names and paths wrap instead of stretching the window.
  name_->setWordWrap(true);
  place_->setWordWrap(true);

  auto* heading = new QHBoxLayout;
  heading->addWidget(icon_);
  heading->addWidget(name_, 1);
  auto* details = new QFormLayout;
  details->addRow(localized("propertyKindTitle"), kind_);
  details->addRow(localized("propertyPlaceTitle"), place_);
  details->addRow(localized("propertySizeTitle"), size_);
  details->addRow(localized("propertyModDateTitle"), modDate_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(heading);
  layout->addLayout(details);
  setMinimumWidth(320);
}

void PropertyWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  // A view built directly through the constructor has no controller to tell.
  if (controller_) controller_->windowWillClose();
}

}  // namespace kc
