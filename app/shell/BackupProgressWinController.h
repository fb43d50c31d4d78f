// The progress panel of a manual settings backup: a bar that is only animated (no value), the
// backup's progress text and Stop. Stop asks "confirmDialogTitle" / "backupStopConfirmMessage"
// ("yes" / "no"); "yes" tells the run's handler, once per run, and the backup stops at its own
// pace (later Stops change nothing); "no" leaves everything running. The run puts the panel up and
// takes it down through ModalProgressWindow; the view only reads view().
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <functional>

#include "ModalProgressWindow.h"

namespace kc {

class BackupProgressWinController : public ModalProgressWindow {
 public:
  struct View {
    QString progressText;
    bool animating = false;
    // False once a Stop was confirmed during this run.
    bool stopEnabled = true;
    bool visible = false;
  };

  // The progress text field's value.
  void setProgressText(const QString& text);

  // The Stop button (and the close box).
  void stopButtonAction();

  // ModalProgressWindow: showing starts the bar with an empty text; hiding stops the bar.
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
