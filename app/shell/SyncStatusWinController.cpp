#include "SyncStatusWinController.h"

#include "Bundle.h"

namespace kc {

namespace {

const char* reasonKey(SyncLeftOutReason reason) {
  switch (reason) {
    case SyncLeftOutReason::ReadOnly:
      return "syncLeftOutReadOnlyReason";
    case SyncLeftOutReason::SystemOwned:
      return "syncLeftOutSystemOwnedReason";
    case SyncLeftOutReason::Unreadable:
      return "syncLeftOutUnreadableReason";
    case SyncLeftOutReason::LinkOrSpecialFile:
      return "syncLeftOutLinkOrSpecialFileReason";
    case SyncLeftOutReason::NameClash:
      return "syncLeftOutNameClashReason";
    case SyncLeftOutReason::NormalFormTwin:
      return "syncLeftOutNormalFormTwinReason";
    case SyncLeftOutReason::NotListed:
      break;
  }
  return "syncLeftOutNotListedReason";
}

}  // namespace

SyncStatusWinController::SyncStatusWinController() { changeState(0); }

void SyncStatusWinController::changeState(int state) {
  SyncStatusDisplay& display = view_.display;
  display.stateWarning = false;
  const auto working = [&display](const char* text) {
    display.stateImageVisible = false;
    display.stateAnimeImageVisible = true;
    display.stateAnimeAnimating = true;
    display.stateText = Bundle::mainBundle().localizedString(text);
  };
  switch (state) {
    case 1:
      clearFields(display);
      working("syncRunningStatusWinMessage");
      break;
    case 2:
      working("syncStoppingStatusWinMessage");
      break;
    default:
      clearFields(display);
      display.stateImageVisible = true;
      display.stateAnimeImageVisible = false;
      display.stateAnimeAnimating = false;
      display.stateText.clear();
      break;
  }
  changed();
}

void SyncStatusWinController::showFailure(const QString& message) {
  changeState(0);
  view_.display.stateText = message;
  view_.display.stateWarning = true;
  changed();
}

void SyncStatusWinController::showLeftOut(const QList<SyncLeftOutItem>& items) {
  const Bundle& bundle = Bundle::mainBundle();
  leftOut_.clear();
  leftOut_.reserve(items.size());
  for (const SyncLeftOutItem& item : items)
    leftOut_.append({item.path, bundle.localizedString(reasonKey(item.reason))});
  changed();
}

void SyncStatusWinController::showFinished(const QString& message) {
  changeState(0);
  view_.display.stateText = message;
  changed();
}

void SyncStatusWinController::showPath(SyncDirection direction, const QString& path) {
  side(direction).path = path;
  changed();
}

void SyncStatusWinController::showProgress(SyncDirection direction, const SyncProgressDisplay& progress) {
  SyncDirectionDisplay& shown = side(direction);
  shown.progress = progress.percent;
  shown.percentage = progress.percentage;
  // Before the first byte the run has no estimate yet; the fields keep what they show.
  if (!progress.remaining.isEmpty()) shown.remaining = progress.remaining;
  if (!progress.rate.isEmpty()) shown.rate = progress.rate;
  changed();
}

void SyncStatusWinController::clearDisplay() {
  clearFields(view_.display);
  changed();
}

void SyncStatusWinController::clearFields(SyncStatusDisplay& display) {
  const QString none = QStringLiteral("--");
  for (SyncDirectionDisplay* shown : {&display.upload, &display.download})
    *shown = SyncDirectionDisplay{0, none, none, none, QString()};
}

void SyncStatusWinController::showWindow() {
  view_.visible = true;
  ++view_.raiseCount;
  changed();
}

void SyncStatusWinController::closeWindow() {
  view_.visible = false;
  changed();
}

void SyncStatusWinController::animationStopped() {
  view_.display.stateAnimeAnimating = false;
  changed();
}

void SyncStatusWinController::restartAnimation() {
  view_.display.stateAnimeAnimating = true;
  changed();
}

void SyncStatusWinController::setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

SyncDirectionDisplay& SyncStatusWinController::side(SyncDirection direction) {
  return direction == SyncDirection::Upload ? view_.display.upload : view_.display.download;
}

void SyncStatusWinController::changed() {
  if (update_) update_();
}

}  // namespace kc
