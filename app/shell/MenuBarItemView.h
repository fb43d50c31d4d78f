// The status item's place in the desktop's tray: a QSystemTrayIcon (StatusNotifierItem where the
// desktop has it, the XEmbed tray elsewhere) showing MenuBarItem's shown image and tooltip, read
// again whenever the item says it changed; it appears with the item's first image. No menu is attached to the
// tray icon: every activation (left, right or middle button) is a click of the item, which decides whether
// its menu opens. Where the desktop has no tray at all the item is not shown, and the first view made in the
// process logs that once.
//
// Thread safety: main thread only.
#pragma once

#include <QObject>
#include <memory>

class QSystemTrayIcon;

namespace kc {

class MenuBarItem;

class MenuBarItemView : public QObject {
 public:
  explicit MenuBarItemView(MenuBarItem& item);
  ~MenuBarItemView() override;

  // False when the desktop has no tray.
  bool isShown() const { return trayIcon_ != nullptr; }
  // Shows the item's current state (also called after each change it reports).
  void refresh();

 private:
  MenuBarItem& item_;
  // Null when the desktop has no tray.
  std::unique_ptr<QSystemTrayIcon> trayIcon_;
};

}  // namespace kc
