// Whether an automatic backup is running now. The Wi-Fi adapter asks so that an automatic
// backup never reads stored passwords (which could bring up a prompt with nobody watching).
//
// The system's answer is the automatic flag of the settings run in progress (KCManager), which
// whoever starts a backup sets; tests install their own.
//
// Thread safety: shared() and setShared() are thread-safe; implementations must be callable
// from any thread.
#pragma once

#include <memory>

namespace kc {

class AutomaticBackupFlag {
 public:
  virtual ~AutomaticBackupFlag() = default;
  virtual bool autoFlag() = 0;

  static std::shared_ptr<AutomaticBackupFlag> shared();
  // Installs a flag; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<AutomaticBackupFlag> flag);
};

}  // namespace kc
