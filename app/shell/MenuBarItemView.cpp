#include "MenuBarItemView.h"

#include <QCursor>
#include <QSystemTrayIcon>
#include <atomic>

#include "AppLog.h"
#include "MenuBarItem.h"
#include "SvgIcon.h"

namespace kc {

MenuBarItemView::MenuBarItemView(MenuBarItem& item) : item_(item) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) KC_LOG("", "No system tray: the status item is not shown");
    return;
  }
  trayIcon_ = std::make_unique<QSystemTrayIcon>();
  connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason) { item_.click(QCursor::pos()); });
  item_.setViewUpdate([this] { refresh(); });
  refresh();
}

MenuBarItemView::~MenuBarItemView() {
  if (trayIcon_) item_.setViewUpdate({});
}

void MenuBarItemView::refresh() {
  // Shown from its first image on: a tray icon without one would be an empty square.
  if (!trayIcon_ || item_.shownImage().isEmpty()) return;
  trayIcon_->setIcon(bundleSvgIcon(item_.shownImage()));
  trayIcon_->setToolTip(item_.toolTip());
  trayIcon_->show();
}

}  // namespace kc
