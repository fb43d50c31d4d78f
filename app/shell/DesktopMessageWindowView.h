// The desktop message window's widgets: the message page in a text browser that draws no
// background of its own, follows no link itself (a click goes to the controller), loads no
// resource the page names (pictures, style sheets, other pages) and has no context menu. The
// view only shows DesktopMessageWinController's state; closing the window tells it.
// Escape closes the window as its close box does (EscapeClosesWindow.h).
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>

#include "DesktopMessageWinController.h"
#include "MessageBrowser.h"
#include "WindowPresence.h"

namespace kc {

class DesktopMessageWindowView : public QWidget {
 public:
  explicit DesktopMessageWindowView(DesktopMessageWinController& controller, QWidget* parent = nullptr);
  ~DesktopMessageWindowView() override;

  // The page's browser, for tests.
  MessageBrowser* browser() const { return browser_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  DesktopMessageWinController& controller_;
  MessageBrowser* browser_;
  QString shownPage_;
  WindowPresence presence_;
};

}  // namespace kc
