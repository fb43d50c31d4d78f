/*
 * Builds the confirmation dialog and passes each answer to the controller, whose finish value, 1
 * or 0, becomes the result of showDialog.
 */
#include "RestoreDialogViews.h"

#include <QPushButton>

#include "Bundle.h"
#include "MessageDialogLayout.h"

namespace kc {

RestoreConfirmDialog::RestoreConfirmDialog(RestoreConfirmWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      restoreButton_(new QPushButton(localized("restoreMenuItemTitle"), this)),
      cancelButton_(new QPushButton(localized("cancel"), this)) {
  layOutMessageDialog(*this, "restoreConfirmWindowTitle", "restoreConfirmMessage",
                      {cancelButton_, restoreButton_});
  connect(restoreButton_, &QPushButton::clicked, this, [this] { controller_.restoreButtonAction(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelButtonAction(); });
  controller_.setSession(this);
}

RestoreConfirmDialog::~RestoreConfirmDialog() {
  // Clears only this dialog's own registration; a session set later by another view stays.
  if (controller_.session() == this) controller_.setSession(nullptr);
}

// Escape arrives here too, so it ends the session with 0 like Cancel.
void RestoreConfirmDialog::reject() { controller_.cancelButtonAction(); }

}  // namespace kc
