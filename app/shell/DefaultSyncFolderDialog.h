// The default sync folder dialog's widgets: one read-only field per folder, labelled with its
// cloud root's name, and OK (the close box presses OK). It installs itself as its controller's
// session and shows the controller's fields each time it runs.
//
// Thread safety: main thread only.
#pragma once

#include <QList>

#include "DefaultSyncFolderWinController.h"
#include "ModalDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kc {

class DefaultSyncFolderDialog : public ModalDialog {
 public:
  explicit DefaultSyncFolderDialog(DefaultSyncFolderWinController& controller, QWidget* parent = nullptr);
  ~DefaultSyncFolderDialog() override;

  const QList<QLineEdit*>& pathFields() const { return pathFields_; }
  QPushButton* okButton() const { return okButton_; }

  // Shows the controller's fields.
  void refresh();
  int run() override;
  void reject() override;

 private:
  DefaultSyncFolderWinController& controller_;
  QList<QLabel*> labels_;
  QList<QLineEdit*> pathFields_;
  QPushButton* okButton_;
};

}  // namespace kc
