/*
 * Builds a fixed set of rows once and fills them from the controller's fields whenever the dialog
 * is shown. The constructor installs the dialog as the controller's session and the destructor
 * takes it out again, so the controller must outlive the dialog. OK and reject() both end in
 * okButtonAction(), which finishes with 0.
 */
#include "DefaultSyncFolderDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Bundle.h"

namespace kc {

DefaultSyncFolderDialog::DefaultSyncFolderDialog(DefaultSyncFolderWinController& controller, QWidget* parent)
    : ModalDialog(parent), controller_(controller), okButton_(new QPushButton(localized("ok"), this)) {
  setWindowTitle(localized("defaultSyncFolderWindowTitle"));
  auto* message = new QLabel(localized("defaultSyncFolderMessage"), this);
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  auto* form = new QFormLayout;
  // The rows follow the constant and not fields(), which may still be empty when the dialog is
  // built.
  for (int i = 0; i < DefaultSyncFolderWinController::kFieldCount; ++i) {
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    auto* field = new QLineEdit(this);
    field->setReadOnly(true);
    field->setMinimumWidth(360);
    form->addRow(label, field);
    labels_.append(label);
    pathFields_.append(field);
  }
  okButton_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(message);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(okButton_, &QPushButton::clicked, this, [this] { controller_.okButtonAction(); });
  controller_.setSession(this);
  refresh();
}

DefaultSyncFolderDialog::~DefaultSyncFolderDialog() {
  // Another dialog may have become the session since; that one must stay installed.
  if (controller_.session() == this) controller_.setSession(nullptr);
}

void DefaultSyncFolderDialog::refresh() {
  const QList<DefaultSyncFolderField>& fields = controller_.fields();
  for (int i = 0; i < pathFields_.size(); ++i) {
    // Rows without a field are blanked: with no fields yet, all seven show empty texts.
    const DefaultSyncFolderField field = i < fields.size() ? fields[i] : DefaultSyncFolderField{};
    labels_[i]->setText(field.name);
    pathFields_[i]->setText(field.path);
  }
}

int DefaultSyncFolderDialog::run() {
  // The controller may have filled its fields again since the last run, so the old texts are
  // replaced before the dialog appears.
  refresh();
  return ModalDialog::run();
}

// Leaves out the base class's version, so that a rejected dialog ends its session the same way as
// OK.
void DefaultSyncFolderDialog::reject() { controller_.okButtonAction(); }

}  // namespace kc
