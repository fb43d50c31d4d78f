// Cloud file windows for the tests of the transfers, which run under ModalRun: its loop is a real
// QEventLoop, so these tests run with Qt's main queue rather than the manual one of the other
// window tests. Once the cloud is set up the rig installs a Qt main queue that counts the tasks
// still to run, settles by waiting for the pool and delivering Qt's posted events until none is
// left, and puts the manual queue back before the cloud goes (whose destructor drains it).
//
// Besides the window rig's verbs: scripted pickers handed to every window it opens, every state
// the shared progress window goes through (recorded from its view hook), a hook to act at a chosen
// state (press Cancel), and list(), which waits for a node's listing on this queue; and
// pressCancelAndWait() for a fake server's request hook.
//
// The engine's storage (type 1) runs the engine: test programs using it take the CTest resource
// lock "engine_port".
//
// Thread safety: make, use and destroy it on the test's main thread.
#pragma once

#include <QCoreApplication>
#include <atomic>
#include <future>
#include <vector>

#include "CountingQtMainQueue.h"
#include "ProgressWinController.h"
#include "testsupport/CloudFileWindowRig.h"
#include "testsupport/ScriptedTransferPickers.h"

namespace kc::testing {

// Presses Cancel on the progress window from another thread (a fake server's) and returns once
// the main thread has handled it.
inline void pressCancelAndWait() {
  std::promise<void> done;
  Dispatch::mainAsync([&done] {
    ProgressWinController::sharedInstance().cancelAction();
    done.set_value();
  });
  done.get_future().wait();
}

class TransferRig : public CloudFileWindowRig {
 public:
  explicit TransferRig(qint64 storageType = MorvaneStorage::kStorageType)
      : CloudFileWindowRig(storageType), manualQueue_(Dispatch::mainQueue()) {
    Dispatch::setMainQueue(qtQueue_);
    ProgressWinController::resetSharedInstance();
    ProgressWinController& window = ProgressWinController::sharedInstance();
    window.setViewUpdate([this, &window] {
      progressStates.push_back(window.view());
      if (onProgressChange) onProgressChange(window);
    });
  }
  ~TransferRig() override {
    settle();
    ProgressWinController::resetSharedInstance();
    Dispatch::setMainQueue(manualQueue_);
  }

  // A new window with the rig's pickers, once its first storage query has come back.
  std::shared_ptr<CloudFileWinController> open() {
    std::shared_ptr<CloudFileWinController> window = CloudFileWindowRig::open();
    window->transfers().setTransferPickers(pickers);
    return window;
  }
  // Lists the node when it needs it and waits for the merge; true when it completed.
  bool list(const FileItem::Ptr& node) {
    auto outcome = std::make_shared<std::optional<bool>>();
    node->updateChildren([outcome](bool complete) { *outcome = complete; });
    settle();
    return outcome->value_or(false);
  }
  // The texts the window's file name field showed, in order, repeats dropped.
  QStringList fileNamesShown() const {
    QStringList names;
    for (const ProgressWinController::View& state : progressStates)
      if (names.isEmpty() || names.last() != state.display.fileName) names.append(state.display.fileName);
    return names;
  }

  const std::shared_ptr<ScriptedTransferPickers> pickers = std::make_shared<ScriptedTransferPickers>();
  // Every state of the progress window after each change, from the rig's start.
  std::vector<ProgressWinController::View> progressStates;
  // Runs after each change of the progress window, on the main thread (a test may press Cancel).
  std::function<void(ProgressWinController&)> onProgressChange;

 protected:
  int drainMainQueue() override {
    const int pending = qtQueue_->pending();
    if (pending > 0) QCoreApplication::sendPostedEvents();
    return pending;
  }

 private:
  const std::shared_ptr<MainQueue> manualQueue_;
  const std::shared_ptr<CountingQtMainQueue> qtQueue_ = std::make_shared<CountingQtMainQueue>();
};

}  // namespace kc::testing
