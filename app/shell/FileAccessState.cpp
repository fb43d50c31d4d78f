/*
 * Moves the file access mark and, once access has ended, shows a balloon whose text depends on
 * whether the icon still animates.
 */
#include "FileAccessState.h"

#include "Bundle.h"
#include "DelegateState.h"
#include "StatusDisplay.h"

namespace kc {

// mark_ is built from the members, not the parameters, which have been moved from by then; state_
// and status_ must therefore stay declared before it.
FileAccessState::FileAccessState(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                                 QString busyBalloonKey, QString finishBalloonKey)
    : state_(std::move(state)),
      status_(std::move(status)),
      busyBalloonKey_(std::move(busyBalloonKey)),
      finishBalloonKey_(std::move(finishBalloonKey)),
      mark_(state_, status_) {}

void FileAccessState::start() { mark_.start(); }

void FileAccessState::finish() {
  mark_.finish();
  showEndBalloon();
}

void FileAccessState::update() {
  mark_.update();
  if (!mark_.isFileAccessFlag()) showEndBalloon();
}

void FileAccessState::showEndBalloon() {
  const Bundle& bundle = Bundle::mainBundle();
  // iconChangeFlag is read only now, after the mark has been moved.
  status_->showDeskTopMessage(
      bundle.localizedString(QStringLiteral("appTitleTooltipMessage")),
      bundle.localizedString(state_->iconChangeFlag ? busyBalloonKey_ : finishBalloonKey_), 0.0);
}

}  // namespace kc
