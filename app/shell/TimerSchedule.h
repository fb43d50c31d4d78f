// When each of the five periodic timers ticks first and how often it ticks then, and the clock
// whose dates the sync and backup ticks compare. The defaults are the product's; tests shorten
// the periods and give a clock of their own.
//
// Thread safety: plain values; copy them freely.
#pragma once

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <functional>

#include "ShellFeatures.h"

namespace kc {

// The current date as the ticks see it.
using TimerClock = std::function<QDateTime()>;

struct TimerPeriod {
  std::chrono::milliseconds firstTick;
  std::chrono::milliseconds period;
};

// The network check's pace while offline and online (NetworkTick.h).
struct NetworkPace {
  std::chrono::milliseconds firstRetry{std::chrono::seconds(5)};
  std::chrono::milliseconds period{std::chrono::seconds(600)};
};

struct TimerSchedule {
  TimerPeriod sync{std::chrono::seconds(1), std::chrono::seconds(60)};
  TimerPeriod networkCheck{std::chrono::seconds(0), std::chrono::seconds(600)};
  TimerPeriod updateCheck{std::chrono::seconds(0), std::chrono::seconds(86'400)};
  TimerPeriod dailyCheck{std::chrono::seconds(0), std::chrono::seconds(86'400)};
  TimerPeriod backup{std::chrono::seconds(1), std::chrono::seconds(60)};
  // While offline the network check comes again after this, then after twice the last wait each
  // time, up to its period (NetworkTick.h).
  std::chrono::milliseconds networkRetry{std::chrono::seconds(5)};

  // The pace of the network check: the retry no longer than its period.
  NetworkPace networkPace() const {
    return {std::min(networkRetry, networkCheck.period), networkCheck.period};
  }

  const TimerPeriod& of(ShellTimer timer) const {
    switch (timer) {
      case ShellTimer::Sync:
        return sync;
      case ShellTimer::NetworkCheck:
        return networkCheck;
      case ShellTimer::UpdateCheck:
        return updateCheck;
      case ShellTimer::DailyCheck:
        return dailyCheck;
      case ShellTimer::Backup:
        break;
    }
    return backup;
  }
};

}  // namespace kc
