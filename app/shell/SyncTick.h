// The sync timer's tick: starts a folder sync run at the first tick when the user asked for one
// at launch, then every "syncInterval" minutes (0: never), each later start after a new login.
// While a run is in progress the tick does nothing; a run the user stopped is followed by the
// next one when it falls due. After an outage (PeriodicLogin) it logs in again at the next tick and starts
// the sync that the outage stopped or kept from starting, even when another tick has ended the outage
// meanwhile.
//
// Thread safety: one tick at a time (the timer never overlaps itself); the date of the last
// start is the tick's own.
#pragma once

#include <QDateTime>
#include <optional>

#include "PeriodicLogin.h"
#include "TimerSchedule.h"

namespace kc {

class SyncTick {
 public:
  SyncTick(PeriodicLogin& login, TimerClock clock);

  void run();

 private:
  void loginAndSync(const QDateTime& now);

  PeriodicLogin& login_;
  const TimerClock now_;
  std::optional<QDateTime> syncLastDate_;
};

}  // namespace kc
