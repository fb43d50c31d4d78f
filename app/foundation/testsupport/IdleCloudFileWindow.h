// A cloud file window for tests that does nothing: a test derives from it and overrides only
// what it records or answers.
//
// Thread safety: as the test's own overrides.
#pragma once

#include "ManagedWindow.h"

namespace kc::testing {

struct IdleCloudFileWindow : CloudFileWindow {
  void close() override {}
  void reloadFileViews() override {}
  void setSyncIndicator(const QString&, bool) override {}
  void setBackupIndicator(const QString&, bool) override {}
  void setBackupStatusLabel(const QString&) override {}
  void validateToolbarItems() override {}
  void showOnlineState(bool) override {}
  void showWindow() override {}
  void orderOut() override {}
};

}  // namespace kc::testing
