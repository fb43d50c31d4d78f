#include "FileAccessState.h"

#include "Bundle.h"
#include "DelegateState.h"
#include "StatusDisplay.h"

namespace kc {

FileAccessState::FileAccessState(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                                 QString busyBalloonKey, QString finishBalloonKey)
    : state_(std::move(state)),
      status_(std::move(status)),
      busyBalloonKey_(std::move(busyBalloonKey)),
      finishBalloonKey_(std::move(finishBalloonKey)) {}

void FileAccessState::start() {
  isFileAccessFlag_ = true;
  update();
}

void FileAccessState::finish() {
  isFileAccessFlag_ = false;
  update();
}

void FileAccessState::update() {
  state_->fileaccessMode = isFileAccessFlag_ ? 1 : 0;
  status_->updateMenuTooltip();
  status_->updateMenuIcon();
  if (isFileAccessFlag_) return;
  const Bundle& bundle = Bundle::mainBundle();
  status_->showDeskTopMessage(
      bundle.localizedString(QStringLiteral("appTitleTooltipMessage")),
      bundle.localizedString(state_->iconChangeFlag ? busyBalloonKey_ : finishBalloonKey_), 0.0);
}

}  // namespace kc
