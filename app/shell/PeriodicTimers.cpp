#include "PeriodicTimers.h"

#include "FSEventManager.h"

namespace kc {

PeriodicTimers::PeriodicTimers(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                               std::shared_ptr<DesktopMessageDisplay> messages,
                               std::shared_ptr<ClientUpdate> update, TimerSchedule schedule, TimerClock clock)
    : schedule_(schedule),
      syncTick_(login_, clock),
      networkTick_(login_, state, std::move(status)),
      updateTick_(state, std::move(update)),
      dailyCheck_(login_, state, std::move(messages)),
      backupTick_(login_, std::move(clock)) {}

PeriodicTimers::~PeriodicTimers() = default;

void PeriodicTimers::start(ShellTimer timer) {
  if (isStarted(timer)) return;
  const TimerPeriod& period = schedule_.of(timer);
  timers_.emplace(timer, std::make_unique<DispatchTimer>(period.firstTick, period.period, handlerOf(timer)));
  if (timer == ShellTimer::Sync) FSEventManager::sharedInstance().updateWatchDir();
}

std::function<void()> PeriodicTimers::handlerOf(ShellTimer timer) {
  switch (timer) {
    case ShellTimer::Sync:
      return [this] { syncTick_.run(); };
    case ShellTimer::NetworkCheck:
      return [this] { networkTick_.run(); };
    case ShellTimer::UpdateCheck:
      return [this] { updateTick_.run(); };
    case ShellTimer::DailyCheck:
      return [this] { dailyCheck_.run(); };
    case ShellTimer::Backup:
      break;
  }
  return [this] { backupTick_.run(); };
}

}  // namespace kc
