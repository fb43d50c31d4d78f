// The windows of the delegate's small dialogs: makes each dialog's view, which installs itself as
// its controller's modal session. main makes one after the delegate and keeps it as long.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace kc {

class AppDelegate;

class ShellDialogViews {
 public:
  explicit ShellDialogViews(AppDelegate& delegate);
  ~ShellDialogViews();
  ShellDialogViews(const ShellDialogViews&) = delete;
  ShellDialogViews& operator=(const ShellDialogViews&) = delete;

 private:
  struct Views;
  std::unique_ptr<Views> views_;
};

}  // namespace kc
