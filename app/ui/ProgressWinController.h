// The model behind a progress window that a modal run (ModalRun.h) puts up while its work runs:
// the browser's transfer window (the item in transfer, the bar, the proceeded and remaining texts,
// Cancel) and the settings windows of the manual backup, the restore and the import (a title, a
// title text, a bar that is only animated, the progress text and, but for the import's, Stop).
// Whoever runs work under the window writes the fields, puts the window up with a cancel handler
// and takes it down at the end. Cancel (Stop) reports a cancellation to that handler once per run:
// the run stops at its own pace, and later clicks or the close box while it stops change nothing.
// A window made with a stop question asks it first ("confirmDialogTitle" / the question, "yes" /
// "no"); "no" leaves everything running. The widget views only read it; tests drive it without a
// display.
//
// The transfer window is one per application (sharedInstance()), so that one transfer at a time
// holds it; each settings window owns its own.
//
// Thread safety: main thread only (the run posts its updates there); sharedInstance() and
// resetSharedInstance() any thread, the latter only while no run is open.
#pragma once

#include <QString>
#include <functional>

#include "ModalProgressWindow.h"

namespace kc {

struct ProgressDisplay {
  // The window's title; empty: the window's own.
  QString title{};
  // The line above the bar of the settings windows.
  QString titleText{};
  // The item in transfer.
  QString fileName{};
  // The line below the bar of the settings windows.
  QString progressText{};
  // The bar shows work of unknown length (indeterminate, animated) instead of `progress`.
  bool busy = false;
  double progress = 0;
  QString proceeded{};
  QString remaining{};
  // False once Cancel was pressed (Stop confirmed) during this run.
  bool cancelEnabled = true;

  bool operator==(const ProgressDisplay&) const = default;
};

class ProgressWinController : public ModalProgressWindow {
 public:
  struct View {
    ProgressDisplay display;
    bool visible = false;
  };

  // `stopQuestion`: the message key of the question a Cancel must pass; empty: none.
  explicit ProgressWinController(QString stopQuestion = {}) : stopQuestion_(std::move(stopQuestion)) {}

  // The transfer window.
  static ProgressWinController& sharedInstance();
  // Tests: the next sharedInstance() is a new window model.
  static void resetSharedInstance();

  // Puts the window up showing `shown` (the fields cleared by default); `onCancel` runs at the
  // first Cancel of this run.
  void beginRun(std::function<void()> onCancel, ProgressDisplay shown = {});
  // Takes the window down and stops the bar; a Cancel after it reports nothing.
  void endRun();

  // What the next run shows (showModalRun()), or the window shows now.
  void prepare(ProgressDisplay shown);
  void setBusy(bool busy);
  void setTitleText(const QString& text);
  void setFileName(const QString& name);
  void setProgressText(const QString& text);
  // 0 to 100.
  void setProgress(double percent);
  void setProceeded(const QString& text);
  void setRemaining(const QString& text);

  // The Cancel (Stop) button, and the close box where the window offers one: tells the run's
  // handler, once, after the stop question where there is one.
  void cancelAction();

  // ModalProgressWindow: the run that opens it shows what was prepared.
  bool modalRunShown() const override { return view_.visible; }
  void showModalRun(std::function<void()> onCancel) override { beginRun(std::move(onCancel), view_.display); }
  void hideModalRun() override { endRun(); }

  const View& view() const { return view_; }
  const ProgressDisplay& display() const { return view_.display; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);

 private:
  void changed();

  const QString stopQuestion_;
  View view_;
  std::function<void()> onCancel_;
  std::function<void()> update_;
};

}  // namespace kc
