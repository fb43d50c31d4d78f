/*
 * Keeps one process-wide holder of the flag, whose default implementation forwards to
 * KCManager::autoFlag().
 */
#include "adapters/AutomaticBackupFlag.h"

#include "SystemService.h"
#include "backup/KCManager.h"

namespace kc {
namespace {

class RunAutomaticFlag : public AutomaticBackupFlag {
 public:
  bool autoFlag() override { return KCManager::autoFlag(); }
};

SystemService<AutomaticBackupFlag>& holder() {
  // Built at the first call, so code running during static initialisation already finds it;
  // callers share this one instance.
  static SystemService<AutomaticBackupFlag> service([] { return std::make_shared<RunAutomaticFlag>(); });
  return service;
}

}  // namespace

std::shared_ptr<AutomaticBackupFlag> AutomaticBackupFlag::shared() { return holder().get(); }
void AutomaticBackupFlag::setShared(std::shared_ptr<AutomaticBackupFlag> flag) {
  holder().set(std::move(flag));
}

}  // namespace kc
