#include "PeriodicTimers.h"

#include "Dispatch.h"
#include "FSEventManager.h"

namespace kc {

PeriodicTimers::PeriodicTimers(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                               std::shared_ptr<DesktopMessageDisplay> messages,
                               std::shared_ptr<ClientUpdate> update, TimerSchedule schedule, TimerClock clock)
    : schedule_(schedule),
      syncTick_(login_, clock),
      networkTick_(login_, state, std::move(status), schedule.networkPace()),
      updateTick_(state, std::move(update)),
      dailyCheck_(login_, state, std::move(messages)),
      backupTick_(login_, std::move(clock)) {}

PeriodicTimers::~PeriodicTimers() = default;

bool PeriodicTimers::isStarted(ShellTimer timer) const {
  const auto found = timers_.find(timer);
  return found != timers_.end() && !found->second->isCancelled();
}

void PeriodicTimers::start(ShellTimer timer) {
  if (isStarted(timer)) return;
  launch(timer, schedule_.of(timer).firstTick);
}

void PeriodicTimers::launch(ShellTimer timer, std::chrono::milliseconds firstDelay) {
  if (const auto stopped = timers_.find(timer); stopped != timers_.end()) {
    // Destroying it here would wait for a tick under way, which may wait for this thread.
    retired_.push_back(std::move(stopped->second));
    timers_.erase(stopped);
  }
  // The network timer ticks at its retry pace; its tick checks when due (NetworkTick.h).
  const std::chrono::milliseconds interval =
      timer == ShellTimer::NetworkCheck ? schedule_.networkPace().firstRetry : schedule_.of(timer).period;
  timers_.emplace(timer, std::make_unique<DispatchTimer>(firstDelay, interval, handlerOf(timer)));
  if (timer == ShellTimer::Sync) FSEventManager::sharedInstance().updateWatchDir();
}

void PeriodicTimers::stopAll() {
  for (const auto& [kind, timer] : timers_) timer->cancel();
  FSEventManager::sharedInstance().cancel();
}

void PeriodicTimers::restartAll() {
  std::vector<ShellTimer> stopped;
  for (const auto& [kind, timer] : timers_)
    if (timer->isCancelled()) stopped.push_back(kind);
  // They go on at their pace: what a first tick does at start-up (the update question, the first
  // sync) is not done again for the new login.
  for (const ShellTimer kind : stopped) launch(kind, schedule_.of(kind).period);
}

void PeriodicTimers::checkNetworkNow(OnlineAnswer answered) {
  if (!isStarted(ShellTimer::NetworkCheck)) {
    if (answered) Dispatch::mainAsync([answered = std::move(answered)] { answered(false); });
    return;
  }
  networkTick_.checkSoon(std::move(answered));
  timers_.at(ShellTimer::NetworkCheck)->fireNow();
}

std::function<void()> PeriodicTimers::handlerOf(ShellTimer timer) {
  switch (timer) {
    case ShellTimer::Sync:
      return [this] { syncTick_.run(); };
    case ShellTimer::NetworkCheck:
      return [this] { networkTick_.tick(); };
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
