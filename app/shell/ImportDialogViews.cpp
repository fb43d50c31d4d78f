/*
 * Builds the two import dialogs and ties each to its controller. A click goes to the controller,
 * which ends the modal run through the session that the dialog installed. The browser choice also
 * gets state back: the controller calls the installed update, and refresh() copies its view into
 * the widgets. The destructors still use the controller, so it must outlive its dialog.
 */
#include "ImportDialogViews.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Bundle.h"
#include "MessageDialogLayout.h"

namespace kc {
namespace {

// The browsers' own names, by tag.
const char* const kBrowserNames[] = {"Safari", "Firefox", "Chrome", "Chromium"};

}  // namespace

ImportConfirmDialog::ImportConfirmDialog(ImportConfirmWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      importButton_(new QPushButton(localized("importConfirmButtonTitle"), this)),
      cancelButton_(new QPushButton(localized("cancel"), this)) {
  layOutMessageDialog(*this, "importConfirmWindowTitle", "importConfirmMessage",
                      {cancelButton_, importButton_});
  connect(importButton_, &QPushButton::clicked, this, [this] { controller_.importButtonAction(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelButtonAction(); });
  controller_.setSession(this);
}

ImportConfirmDialog::~ImportConfirmDialog() {
  // Another dialog may have installed itself since; its session must stay.
  if (controller_.session() == this) controller_.setSession(nullptr);
}

// Goes through the controller so that the run ends with code 0, just as with the Cancel button.
void ImportConfirmDialog::reject() { controller_.cancelButtonAction(); }

ImportSelectDialog::ImportSelectDialog(ImportSelectWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      radioMatrix_(new QButtonGroup(this)),
      importButton_(new QPushButton(localized("importConfirmButtonTitle"), this)),
      cancelButton_(new QPushButton(localized("cancel"), this)) {
  layOutMessageDialog(*this, "importSelectWindowTitle", "importSelectMessage",
                      {cancelButton_, importButton_});
  auto* cells = new QVBoxLayout;
  for (int tag = ImportSelectWinController::kSafariTag; tag <= ImportSelectWinController::kChromiumTag;
       ++tag) {
    // Tags start at 1 and the array at 0: tag 2 reads kBrowserNames[1], "Firefox". The array must
    // keep the order of the tags.
    auto* cell = new QRadioButton(QLatin1String(kBrowserNames[tag - 1]), this);
    radioMatrix_->addButton(cell, tag);
    cells->addWidget(cell);
  }
  // Needs the vertical layout made by layOutMessageDialog() above; index 1 puts the cells right
  // after its first item.
  static_cast<QVBoxLayout*>(layout())->insertLayout(1, cells);

  // idClicked comes from clicks and not from setChecked(), so refresh() does not call back into
  // selectCell().
  connect(radioMatrix_, &QButtonGroup::idClicked, this, [this](int tag) { controller_.selectCell(tag); });
  connect(importButton_, &QPushButton::clicked, this, [this] { controller_.importButtonAction(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelButtonAction(); });
  // The QPointer turns null when the dialog is destroyed, so an update after that does nothing.
  controller_.setViewUpdate([view = QPointer<ImportSelectDialog>(this)] {
    if (view) view->refresh();
  });
  controller_.setSession(this);
  refresh();
}

ImportSelectDialog::~ImportSelectDialog() {
  if (controller_.session() == this) controller_.setSession(nullptr);
  controller_.setViewUpdate({});
}

QRadioButton* ImportSelectDialog::radioButton(int tag) const {
  // The cast holds because the constructor adds only radio buttons to the group; a tag without a
  // button gives null.
  return static_cast<QRadioButton*>(radioMatrix_->button(tag));
}

void ImportSelectDialog::refresh() {
  const ImportSelectWinController::View& state = controller_.view();
  for (int tag = ImportSelectWinController::kSafariTag; tag <= ImportSelectWinController::kChromiumTag;
       ++tag) {
    QRadioButton* cell = radioButton(tag);
    cell->setEnabled(state.cellEnabled[tag - 1]);
    // An exclusive group ignores unchecking its checked button. Going from tag 1 to 3, the call
    // for 1 changes nothing, and checking 3 then clears 1.
    cell->setChecked(tag == state.selectedTag);
  }
  importButton_->setEnabled(state.importEnabled);
}

void ImportSelectDialog::reject() { controller_.cancelButtonAction(); }

}  // namespace kc
