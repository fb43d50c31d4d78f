// The progress window of a settings import: a title, a text ("ダウンロード中", then
// "インポート処理中") and a bar that is only animated. It offers no Stop: an import runs to its
// end (ModalRun still cancels it when the application quits). The run puts the window up and
// takes it down through ModalProgressWindow; the view only reads view().
//
// Thread safety: main thread only.
#pragma once

#include <QString>
#include <functional>

#include "ModalProgressWindow.h"

namespace kc {

class ImportProgressWinController : public ModalProgressWindow {
 public:
  struct View {
    QString title;
    QString text;
    bool animating = false;
    bool visible = false;
    bool operator==(const View&) const = default;
  };

  // Before a run: the title, the text, the bar animating.
  void prepare(const QString& title, const QString& text);
  void setProgressText(const QString& text);

  // ModalProgressWindow: the cancel handler is not kept, as nothing offers it; hiding also stops
  // the bar.
  bool modalRunShown() const override { return view_.visible; }
  void showModalRun(std::function<void()> onCancel) override;
  void hideModalRun() override;

  const View& view() const { return view_; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update) { update_ = std::move(update); }

 private:
  void changed();

  View view_;
  std::function<void()> update_;
};

}  // namespace kc
