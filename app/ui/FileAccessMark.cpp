/*
 * Copies one flag into the shared DelegateState, then has the status item refresh from it.
 */
#include "FileAccessMark.h"

#include "DelegateState.h"
#include "StatusDisplay.h"

namespace kc {

FileAccessMark::FileAccessMark(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status)
    : state_(std::move(state)), status_(std::move(status)) {}

void FileAccessMark::start() {
  isFileAccessFlag_ = true;
  update();
}

void FileAccessMark::finish() {
  isFileAccessFlag_ = false;
  update();
}

// The flag is no counter: after two start() calls, one finish() already stores 0.
void FileAccessMark::update() {
  state_->fileaccessMode = isFileAccessFlag_ ? 1 : 0;
  status_->updateMenuTooltip();
  status_->updateMenuIcon();
}

}  // namespace kc
