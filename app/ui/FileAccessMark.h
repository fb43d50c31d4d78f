// The file access mark: what tells the status item that a run moves the user's files (a cloud file
// window's transfer, a restore or a backup download, an import). start() and finish() set the mark
// and then update(): the delegate's fileaccessMode becomes 1 or 0, and the status item's tooltip,
// then its icon, follow. The mark picks no image itself: whether the icon animates is the status
// item's rule over the record of running work, where the run holds a token of its own.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace kc {

struct DelegateState;
class StatusDisplay;

class FileAccessMark {
 public:
  FileAccessMark(std::shared_ptr<DelegateState> state, std::shared_ptr<StatusDisplay> status);

  void start();
  void finish();
  void update();
  bool isFileAccessFlag() const { return isFileAccessFlag_; }

 private:
  const std::shared_ptr<DelegateState> state_;
  const std::shared_ptr<StatusDisplay> status_;
  bool isFileAccessFlag_ = false;
};

}  // namespace kc
