/*
 * Lays out the restore question with its two buttons and passes the answer to the controller,
 * which ends the session with 1 for OK and 0 for cancel.
 */
#include "InitRestoreConfirmDialog.h"

#include <QPushButton>

#include "Bundle.h"
#include "MessageDialogLayout.h"

namespace kc {

InitRestoreConfirmDialog::InitRestoreConfirmDialog(InitRestoreConfirmWinController& controller,
                                                   QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      okButton_(new QPushButton(Bundle::mainBundle().localizedString(QStringLiteral("ok")), this)),
      cancelButton_(new QPushButton(Bundle::mainBundle().localizedString(QStringLiteral("cancel")), this)) {
  layOutMessageDialog(*this, "initRestoreConfirmWindowTitle", "initRestoreConfirmMessage",
                      {cancelButton_, okButton_});
  connect(okButton_, &QPushButton::clicked, this, [this] { controller_.okButtonAction(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelButtonAction(); });
  controller_.setSession(this);
}

InitRestoreConfirmDialog::~InitRestoreConfirmDialog() {
  // Only this dialog's own registration is removed; a later session stays.
  if (controller_.session() == this) controller_.setSession(nullptr);
}

// Dismissing the dialog must never accept the restore, so it ends with 0.
void InitRestoreConfirmDialog::reject() { controller_.cancelButtonAction(); }

}  // namespace kc
