/*
 * Puts the status item into the desktop's tray and keeps its picture and tooltip current. The
 * constructor tries at once and, if no tray answers, lets a timer repeat the same attempt until
 * one succeeds. From then on, clicks go from the tray icon to the item, and the item's change
 * notices come back through refresh().
 */
#include "MenuBarItemView.h"

#include <QCursor>
#include <QSystemTrayIcon>
#include <QTimer>
#include <atomic>

#include "AppLog.h"
#include "MenuBarItem.h"
#include "SvgIcon.h"

namespace kc {

MenuBarItemView::MenuBarItemView(MenuBarItem& item)
    : MenuBarItemView(item, &QSystemTrayIcon::isSystemTrayAvailable, kTrayRetryInterval) {}

MenuBarItemView::MenuBarItemView(MenuBarItem& item, TrayCheck trayAvailable,
                                 std::chrono::milliseconds retryInterval)
    : item_(item), trayAvailable_(std::move(trayAvailable)) {
  if (showInTray()) return;
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) KC_LOG("", "No system tray: the status item is shown once one appears");
  trayRetry_ = new QTimer(this);
  trayRetry_->setInterval(retryInterval);
  connect(trayRetry_, &QTimer::timeout, this, [this] {
    // Stopping here matters: another successful pass would create a second tray icon.
    if (showInTray()) trayRetry_->stop();
  });
  trayRetry_->start();
}

MenuBarItemView::~MenuBarItemView() {
  // The item's callback holds this view, so it is cleared; a view that never reached the tray
  // installed none.
  if (trayIcon_) item_.setViewUpdate({});
}

bool MenuBarItemView::showInTray() {
  if (!trayAvailable_()) return false;
  trayIcon_ = new QSystemTrayIcon(this);
  connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::DoubleClick) item_.click(QCursor::pos());
  });
  item_.setViewUpdate([this] { refresh(); });
  refresh();
  return true;
}

void MenuBarItemView::refresh() {
  // Shown from its first image on: a tray icon without one would be an empty square.
  if (!trayIcon_ || item_.shownImage().isEmpty()) return;
  trayIcon_->setIcon(bundleSvgIcon(item_.shownImage()));
  trayIcon_->setToolTip(item_.toolTip());
  trayIcon_->show();
}

}  // namespace kc
