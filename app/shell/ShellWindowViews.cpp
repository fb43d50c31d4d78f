/*
 * Creates the sync status, progress and desktop message views together, each on a controller that
 * the caller passes by reference. The accessors lend out the views held in the private struct, so
 * a reference from them is valid only while this object lives.
 */
#include "ShellWindowViews.h"

#include "DesktopMessageWindowView.h"
#include "ProgressWindowView.h"
#include "SyncStatusWindowView.h"

namespace kc {

struct ShellWindowViews::Views {
  // The progress view alone takes a second argument, the set of parts for transfers.
  Views(SyncStatusWinController& syncStatusController, ProgressWinController& progressController,
        DesktopMessageWinController& desktopMessageController)
      : syncStatus(syncStatusController),
        progress(progressController, kTransferProgressParts),
        desktopMessage(desktopMessageController) {}

  SyncStatusWindowView syncStatus;
  ProgressWindowView progress;
  DesktopMessageWindowView desktopMessage;
};

ShellWindowViews::ShellWindowViews(SyncStatusWinController& syncStatus, ProgressWinController& progress,
                                   DesktopMessageWinController& desktopMessage)
    : views_(std::make_unique<Views>(syncStatus, progress, desktopMessage)) {}

// Views must be complete where unique_ptr deletes it, so the destructor is defaulted here.
ShellWindowViews::~ShellWindowViews() = default;

SyncStatusWindowView& ShellWindowViews::syncStatus() { return views_->syncStatus; }
ProgressWindowView& ShellWindowViews::progress() { return views_->progress; }
DesktopMessageWindowView& ShellWindowViews::desktopMessage() { return views_->desktopMessage; }

}  // namespace kc
