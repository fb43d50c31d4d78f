// The two small dialogs of a settings import, each a thin view over its controller (the import's
// progress window is a ProgressWindowView):
// - ImportConfirmDialog: the question, Cancel and Import (the close box cancels);
// - ImportSelectDialog: the browser choice, four radio buttons in a button group whose ids are
//   the controller's tags (1 Safari, 2 Firefox, 3 Chrome, 4 Chromium), Cancel and Import (the
//   close box cancels).
// Both install themselves as their controller's session.
//
// Thread safety: main thread only.
#pragma once

#include <QDialog>

#include "ImportConfirmWinController.h"
#include "ImportSelectWinController.h"
#include "ModalDialog.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kc {

class ImportConfirmDialog : public ModalDialog {
 public:
  explicit ImportConfirmDialog(ImportConfirmWinController& controller, QWidget* parent = nullptr);
  ~ImportConfirmDialog() override;

  QPushButton* importButton() const { return importButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  void reject() override;

 private:
  ImportConfirmWinController& controller_;
  QPushButton* importButton_;
  QPushButton* cancelButton_;
};

class ImportSelectDialog : public ModalDialog {
 public:
  explicit ImportSelectDialog(ImportSelectWinController& controller, QWidget* parent = nullptr);
  ~ImportSelectDialog() override;

  QButtonGroup* radioMatrix() const { return radioMatrix_; }
  QRadioButton* radioButton(int tag) const;
  QPushButton* importButton() const { return importButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();
  void reject() override;

 private:
  ImportSelectWinController& controller_;
  QButtonGroup* radioMatrix_;
  QPushButton* importButton_;
  QPushButton* cancelButton_;
};

}  // namespace kc
