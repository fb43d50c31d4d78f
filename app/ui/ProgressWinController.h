// The model behind the transfer progress window: the name of the item in transfer, the progress
// bar, the proceeded and remaining texts, and the Cancel button. Whoever runs a transfer under
// the window (the modal run of the browser's transfers) writes the fields, puts the window up
// with a cancel handler, and takes it down at the end. Cancel reports a cancellation to that
// handler once per run: the run stops at its own pace, and later clicks or the close box while it
// stops change nothing. The widget view only reads it; tests drive it without a display.
//
// There is one per application (sharedInstance()), so that one transfer at a time holds it.
//
// Thread safety: main thread only (the run posts its updates there); sharedInstance() and
// resetSharedInstance() any thread, the latter only while no run is open.
#pragma once

#include <QString>
#include <functional>

namespace kc {

struct ProgressDisplay {
  // The window's title; empty: the window's own.
  QString title;
  QString fileName;
  // The bar shows work of unknown length (indeterminate, animated) instead of `progress`.
  bool busy = false;
  double progress = 0;
  QString proceeded;
  QString remaining;
  // False once Cancel was pressed during this run.
  bool cancelEnabled = true;

  bool operator==(const ProgressDisplay&) const = default;
};

class ProgressWinController {
 public:
  struct View {
    ProgressDisplay display;
    bool visible = false;
  };

  static ProgressWinController& sharedInstance();
  // Tests: the next sharedInstance() is a new window model.
  static void resetSharedInstance();

  // Puts the window up showing `shown` (the fields cleared by default); `onCancel` runs at the
  // first Cancel of this run.
  void beginRun(std::function<void()> onCancel, ProgressDisplay shown = {});
  // Takes the window down; a Cancel after it reports nothing.
  void endRun();

  void setBusy(bool busy);
  void setFileName(const QString& name);
  // 0 to 100.
  void setProgress(double percent);
  void setProceeded(const QString& text);
  void setRemaining(const QString& text);

  // The Cancel button (and the close box): tells the run's handler, once.
  void cancelAction();

  const View& view() const { return view_; }
  const ProgressDisplay& display() const { return view_.display; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);

 private:
  void changed();

  View view_;
  std::function<void()> onCancel_;
  std::function<void()> update_;
};

}  // namespace kc
