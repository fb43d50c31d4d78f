/*
 * Reads updateStatus before calling autoUpdate(), and logs a start only when that call returns
 * true.
 */
#include "UpdateTick.h"

#include "AppLog.h"

namespace kc {

UpdateTick::UpdateTick(std::shared_ptr<DelegateState> state, std::shared_ptr<ClientUpdate> update)
    : state_(std::move(state)), update_(std::move(update)) {}

void UpdateTick::run() {
  if (state_->updateStatus) {
    KC_LOG("", "running update");
    return;
  }
  if (update_->autoUpdate()) KC_LOG("", "start update");
}

}  // namespace kc
