// The shell a benchmark's SyncManager runs with: always online (the browser and the status window
// are the sync's own stand-ins). A benchmark's tree never calls for a message, a Trash move or a
// failed transfer, so each of these ends the benchmark with `fail` rather than letting it measure
// something else.
//
// Thread safety: the calls come from the sync's run thread; `fail` must be callable from it.
#pragma once

#include <functional>
#include <string>

#include "SyncManager.h"

namespace bench {

class OnlineShell : public kc::SyncShellHooks {
 public:
  explicit OnlineShell(std::function<void(const std::string&)> fail) : fail_(std::move(fail)) {}
  bool onlineFlag() override { return true; }
  void showDeskTopMessage(const QString& title, const QString& message, int) override {
    fail_("message: " + title.toStdString() + ": " + message.toStdString());
  }
  kc::Trash::Outcome moveToTrash(int, const QString& name, const QString&) override {
    fail_("a Trash move of " + name.toStdString());
    return kc::Trash::Outcome(std::nullopt);
  }
  void setSyncMode(int) override {}
  int backupMode() override { return 0; }
  void updateMenuTooltip() override {}
  void updateMenuIcon() override {}
  void setMenuToolTip(const QString&) override {}
  void setMenuIconImage(const QString&) override {}
  void menuItemNeedsDisplay() override {}
  void transferFailed() override { fail_("a failed transfer"); }

 private:
  std::function<void(const std::string&)> fail_;
};

}  // namespace bench
