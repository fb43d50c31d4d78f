// The status item's place in the desktop's tray: a QSystemTrayIcon (StatusNotifierItem where the
// desktop has it, the XEmbed tray elsewhere) showing MenuBarItem's shown image and tooltip, read
// again whenever the item says it changed; it appears with the item's first image. No menu is
// attached to the tray icon: every activation (left, right or middle button) is a click of the
// item, which decides whether its menu opens; a double click adds nothing, its first press came
// as a click already.
//
// At a login the panel's tray often comes up after the program: while the desktop has no tray the
// item is not shown, the view looks again at each retry interval, and the item appears as soon as
// a tray does. The first view made in the process that finds no tray logs that once.
//
// Thread safety: main thread only.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QSystemTrayIcon;
class QTimer;

namespace kc {

class MenuBarItem;

class MenuBarItemView : public QObject {
 public:
  // Whether the desktop has a tray now.
  using TrayCheck = std::function<bool()>;
  static constexpr std::chrono::milliseconds kTrayRetryInterval{2000};

  // The desktop's own tray check, retried every kTrayRetryInterval.
  explicit MenuBarItemView(MenuBarItem& item);
  MenuBarItemView(MenuBarItem& item, TrayCheck trayAvailable, std::chrono::milliseconds retryInterval);
  ~MenuBarItemView() override;

  // False while the desktop has no tray.
  bool isShown() const { return trayIcon_ != nullptr; }
  // Shows the item's current state (also called after each change it reports).
  void refresh();

 private:
  // Puts the item in the tray when there is one; false when there is none yet.
  bool showInTray();

  MenuBarItem& item_;
  const TrayCheck trayAvailable_;
  // Children of this view: the tray icon is null while there is no tray; the retry timer, made
  // only when there was none at first, stops when one appears.
  QSystemTrayIcon* trayIcon_ = nullptr;
  QTimer* trayRetry_ = nullptr;
};

}  // namespace kc
