// The later parts of the shell as start-up and quit call them: each call recorded by name, in
// order ("startTimer Sync", "showStatusItem", ...).
//
// Thread safety: none; start-up and quit call it on the main thread, where the test reads it.
#pragma once

#include <QStringList>

#include "ShellFeatures.h"

namespace kc::testing {

class ShellFeatureRecorder : public ShellFeatures {
 public:
  QStringList calls;

  void newWindowMenuAction() override { calls.append("newWindowMenuAction"); }
  void reopen() override { calls.append("reopen"); }
  void startTimer(ShellTimer timer) override { calls.append("startTimer " + name(timer)); }
  void showStatusItem() override { calls.append("showStatusItem"); }
  void removeStatusItem() override { calls.append("removeStatusItem"); }
  void updateToolbar() override { calls.append("updateToolbar"); }
  void showRestoreWindow() override { calls.append("showRestoreWindow"); }
  void closeWindowsForQuit() override { calls.append("closeWindowsForQuit"); }

  static QString name(ShellTimer timer) {
    switch (timer) {
      case ShellTimer::Sync:
        return "Sync";
      case ShellTimer::NetworkCheck:
        return "NetworkCheck";
      case ShellTimer::UpdateCheck:
        return "UpdateCheck";
      case ShellTimer::DailyCheck:
        return "DailyCheck";
      case ShellTimer::Backup:
        return "Backup";
    }
    return "?";
  }
};

}  // namespace kc::testing
