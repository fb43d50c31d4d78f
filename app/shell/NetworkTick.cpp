/*
 * Probes the service, sets the time of the next probe and publishes the answer: the flag first,
 * then a post to the display, then one to the waiters. Pace and waiters are shared between threads
 * under paceMutex_, which is not held during a probe or a callback.
 */
#include "NetworkTick.h"

#include <algorithm>
#include <utility>

#include "AppLog.h"
#include "ConnectivityCheck.h"
#include "Dispatch.h"
#include "OnlineStateDisplay.h"

namespace kc {

NetworkTick::NetworkTick(PeriodicLogin& login, std::shared_ptr<DelegateState> state,
                         std::shared_ptr<StatusDisplay> status, NetworkPace pace)
    : login_(login),
      state_(std::move(state)),
      status_(std::move(status)),
      pace_(pace),
      retryWait_(pace.firstRetry) {}

void NetworkTick::run() {
  if (!login_.isActive()) {
    answerWaiters(state_->onlineFlag);
    return;
  }
  KC_LOG("", "[check network]");
  const bool online = IsOnline();
  paceAfter(online);
  storeOnlineState(online);
  answerWaiters(online);
}

void NetworkTick::tick() {
  {
    std::lock_guard lock(paceMutex_);
    // The exchange stands first so that a request is used up even when the check is due anyway;
    // otherwise it would cause another one at the next tick.
    const bool due = std::exchange(asked_, false) || std::chrono::steady_clock::now() >= nextCheck_;
    if (!due) return;
  }
  // Runs outside the lock because run() takes the same non-recursive mutex again.
  run();
}

void NetworkTick::checkSoon(OnlineAnswer answered) {
  std::lock_guard lock(paceMutex_);
  asked_ = true;
  if (answered) waiters_.append(std::move(answered));
}

void NetworkTick::answerWaiters(bool online) {
  QList<OnlineAnswer> waiters;
  {
    std::lock_guard lock(paceMutex_);
    waiters.swap(waiters_);
  }
  if (waiters.isEmpty()) return;
  Dispatch::mainAsync([waiters = std::move(waiters), online] {
    for (const OnlineAnswer& answered : waiters) answered(online);
  });
}

void NetworkTick::serviceReached() {
  if (state_->onlineFlag) return;
  paceAfter(true);
  storeOnlineState(true);
}

void NetworkTick::paceAfter(bool online) {
  std::lock_guard lock(paceMutex_);
  const auto now = std::chrono::steady_clock::now();
  if (online) {
    retryWait_ = pace_.firstRetry;
    nextCheck_ = now + pace_.period;
  } else {
    nextCheck_ = now + retryWait_;
    // With a firstRetry of 5 s and a period of 60 s, the waits are 5, 10, 20, 40, 60 and then stay
    // at 60.
    retryWait_ = std::min(retryWait_ * 2, pace_.period);
  }
}

void NetworkTick::storeOnlineState(bool online) {
  state_->onlineFlag = online;
  KC_LOG("", online ? "set online flag on" : "set online flag off");
  Dispatch::mainAsync([status = status_, online] { showOnlineStateEverywhere(online, *status); });
}

}  // namespace kc
