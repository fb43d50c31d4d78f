// The first-run import guide's widgets: the note and OK. The button and the close box go to
// InitImportGuideWinController's OK; the dialog installs itself as its session.
//
// Thread safety: main thread only.
#pragma once

#include "InitImportGuideWinController.h"
#include "ModalDialog.h"

class QPushButton;

namespace kc {

class InitImportGuideDialog : public ModalDialog {
 public:
  explicit InitImportGuideDialog(InitImportGuideWinController& controller, QWidget* parent = nullptr);
  ~InitImportGuideDialog() override;

  QPushButton* okButton() const { return okButton_; }

  void reject() override;

 private:
  InitImportGuideWinController& controller_;
  QPushButton* okButton_;
};

}  // namespace kc
