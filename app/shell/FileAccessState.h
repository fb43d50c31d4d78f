// The status item's file access state while a settings run (a restore, a backup download, an
// import) transfers files, with the balloon at its end.
//
// start(), finish() and update() move the file access mark (FileAccessMark.h): the delegate's
// fileaccessMode, then the status item's tooltip and icon. Once file access has ended, finish()
// and update() also show the balloon under "appTitleTooltipMessage": `busyBalloonKey` when the icon
// still animates after that update (other work, a sync or a backup, goes on: the run's end is not
// the end of everything), `finishBalloonKey` otherwise.
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <memory>

#include "FileAccessMark.h"

namespace kc {

struct DelegateState;
class StatusDisplay;

class FileAccessState {
 public:
  FileAccessState(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status,
                  QString busyBalloonKey, QString finishBalloonKey);

  void start();
  void finish();
  void update();
  bool isFileAccessFlag() const { return mark_.isFileAccessFlag(); }

 private:
  void showEndBalloon();

  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  const QString busyBalloonKey_;
  const QString finishBalloonKey_;
  FileAccessMark mark_;
};

}  // namespace kc
