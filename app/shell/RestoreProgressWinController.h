// The progress window of a settings restore and of a backup download: a title, a title text, a
// bar that is only animated (no value) and a progress text, and Stop. Stop asks "confirmDialogTitle"
// / "restoreStopConfirmMessage" ("yes" / "no"); "yes" tells the run's handler, once per run, and
// the run stops at its own pace (later Stops change nothing); "no" does nothing. The run puts the
// window up and takes it down through ModalProgressWindow; the view only reads view().
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <functional>

#include "ModalProgressWindow.h"

namespace kc {

struct RestoreProgressDisplay {
  QString title;
  QString titleText;
  QString progressText;
  bool animating = false;
  // False once a Stop was confirmed during this run.
  bool stopEnabled = true;
  bool operator==(const RestoreProgressDisplay&) const = default;
};

class RestoreProgressWinController : public ModalProgressWindow {
 public:
  struct View {
    RestoreProgressDisplay display;
    bool visible = false;
  };

  // Before a run: the titles, the progress text, the bar animating.
  void prepare(const QString& title, const QString& titleText, const QString& progressText);
  void setProgressText(const QString& text);

  // The Stop button (and the close box).
  void stopButtonAction();

  // ModalProgressWindow: hiding also stops the bar.
  bool modalRunShown() const override { return view_.visible; }
  void showModalRun(std::function<void()> onCancel) override;
  void hideModalRun() override;

  const View& view() const { return view_; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

 private:
  void changed();

  View view_;
  std::function<void()> onStop_;
  std::function<void()> update_;
};

}  // namespace kc
