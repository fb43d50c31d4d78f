// A status item that records the calls made on it: the name of each, with its arguments.
//
// Thread safety: any thread.
#pragma once

#include <QStringList>
#include <mutex>

#include "StatusDisplay.h"

namespace kc::testing {

class RecordingStatusDisplay : public StatusDisplay {
 public:
  void updateMenuItem() override { record("updateMenuItem"); }
  void updateMenuTooltip() override { record("updateMenuTooltip"); }
  void updateMenuIcon() override { record("updateMenuIcon"); }
  void setMenuToolTip(const QString& toolTip) override { record("setMenuToolTip " + toolTip); }
  void setMenuIconImage(const QString& imageName) override { record("setMenuIconImage " + imageName); }
  void menuItemNeedsDisplay() override { record("menuItemNeedsDisplay"); }
  void showDeskTopMessage(const QString& title, const QString& message, double) override {
    record("showDeskTopMessage " + title + "/" + message);
  }
  QStringList calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(const QString& call) {
    std::lock_guard lock(mutex_);
    calls_.append(call);
  }
  mutable std::mutex mutex_;
  QStringList calls_;
};

}  // namespace kc::testing
