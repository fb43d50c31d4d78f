// The application delegate's state that the status item shows and the lower layers read and set
// through the shell's hooks: whether the service was reachable at the last check, and the modes
// of the folder sync, the settings backup, the settings restore and the browser's transfers.
//
// Thread safety: every field is atomic; any thread reads and writes them.
#pragma once

#include <atomic>

namespace kc {

struct DelegateState {
  // Result of the last connectivity check.
  std::atomic<bool> onlineFlag{false};
  // 0 idle, 1 running, 2 stopped, 3 finished, 4 finished with errors.
  std::atomic<int> syncMode{0};
  // 1 while a settings backup runs.
  std::atomic<int> backupMode{0};
  // 1 while a settings restore runs; the backup then leaves the status item alone.
  std::atomic<int> restoreMode{0};
  // 1 while a browser transfer, a restore download or an import runs.
  std::atomic<int> fileaccessMode{0};
  // Animation phase of the status icon.
  std::atomic<bool> iconChangeFlag{false};
  // True while an update check runs.
  std::atomic<bool> updateStatus{false};
  // True from start-up until the daily check has skipped its first contract test.
  std::atomic<bool> firstContractCheck{false};
};

}  // namespace kc
