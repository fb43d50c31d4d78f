/*
 * Lays out the guide's note with a single OK button and routes each way of ending it through the
 * controller.
 */
#include "InitImportGuideDialog.h"

#include <QPushButton>

#include "Bundle.h"
#include "MessageDialogLayout.h"

namespace kc {

InitImportGuideDialog::InitImportGuideDialog(InitImportGuideWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      okButton_(new QPushButton(Bundle::mainBundle().localizedString(QStringLiteral("ok")), this)) {
  layOutMessageDialog(*this, "initImportGuideWindowTitle", "initImportGuideMessage", {okButton_});
  connect(okButton_, &QPushButton::clicked, this, [this] { controller_.okButtonAction(); });
  controller_.setSession(this);
}

InitImportGuideDialog::~InitImportGuideDialog() {
  // A session installed since by another dialog is left in place.
  if (controller_.session() == this) controller_.setSession(nullptr);
}

// Dismissing counts as OK, so the session ends with 1 here too.
void InitImportGuideDialog::reject() { controller_.okButtonAction(); }

}  // namespace kc
