// The daily timer's tick, while there is a session (PeriodicLogin):
// 1. logs in again;
// 2. from the second tick on, checks the contract: a failed query, or an account that is stopped
//    (2), closed (3) or in another state, ends the process after its alert (a changed status
//    stops the sync and the storage operations and clears the logged-in flag first);
// 3. unless the base setting "notice" is "disable" or the user turned the preference
//    "displayDesktopMessage" off, asks for this device's pending message and, when it counts at
//    least one, shows it in the message window on the main thread;
// 4. when the account keeps deleted items "trashBoxMaxDay" days (at least 1), deletes for good
//    the trash items deleted longer ago.
// The first tick comes right after start-up, when the set-up has just read the contract.
//
// Thread safety: one tick at a time (the timer never overlaps itself); the alerts and the
// message window are reached on the main thread.
#pragma once

#include <memory>

#include "DelegateState.h"
#include "DesktopMessageDisplay.h"
#include "PeriodicLogin.h"

namespace kc {

class DailyCheck {
 public:
  DailyCheck(PeriodicLogin& login, std::shared_ptr<DelegateState> state,
             std::shared_ptr<DesktopMessageDisplay> messages);

  void run();

 private:
  // False when the process is to end.
  bool contractHolds();
  void checkMessages();
  void expireTrash();

  PeriodicLogin& login_;
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<DesktopMessageDisplay> messages_;
};

}  // namespace kc
