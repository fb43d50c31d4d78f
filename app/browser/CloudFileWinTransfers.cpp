#include "CloudFileWinTransfers.h"

#include "DelegateState.h"
#include "OnlineGuard.h"
#include "StatusDisplay.h"

namespace kc {

CloudFileWinTransfers::CloudFileWinTransfers(CloudFileWinController& window,
                                             std::shared_ptr<DelegateState> state,
                                             std::shared_ptr<StatusDisplay> status)
    : window_(window), state_(std::move(state)), status_(std::move(status)) {}

void CloudFileWinTransfers::setTransferPickers(std::shared_ptr<TransferPickers> pickers) {
  transferPickers_ = std::move(pickers);
}

bool CloudFileWinTransfers::onlineGuard() const { return kc::onlineGuard(*state_); }

void CloudFileWinTransfers::startUpdateMenuItem() {
  isFileAccessFlag_ = true;
  updateMenuItem();
}

void CloudFileWinTransfers::finishUpdateMenuItem() {
  isFileAccessFlag_ = false;
  updateMenuItem();
}

void CloudFileWinTransfers::updateMenuItem() {
  state_->fileaccessMode = isFileAccessFlag_ ? 1 : 0;
  status_->updateMenuTooltip();
  status_->updateMenuIcon();
  if (isFileAccessFlag_) status_->setMenuIconImage("icon_100_0_32");
}

}  // namespace kc
