/*
 * Builds the transfers object on its window and shared state, and holds its picker setter and
 * offline check.
 */
#include "CloudFileWinTransfers.h"

#include "DelegateState.h"
#include "OnlineGuard.h"

namespace kc {

// The mark is given state_, as the parameter has been moved from by then; this needs state_
// declared before busyMark_.
CloudFileWinTransfers::CloudFileWinTransfers(CloudFileWinController& window,
                                             std::shared_ptr<DelegateState> state,
                                             std::shared_ptr<StatusDisplay> status)
    : window_(window), state_(std::move(state)), busyMark_(state_, std::move(status)) {}

void CloudFileWinTransfers::setTransferPickers(std::shared_ptr<TransferPickers> pickers) {
  transferPickers_ = std::move(pickers);
}

bool CloudFileWinTransfers::onlineGuard() const { return kc::onlineGuard(*state_); }

}  // namespace kc
