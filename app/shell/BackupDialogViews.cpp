/*
 * Builds the two dialogs of a manual settings backup and keeps them in step with their
 * controllers. A click or a close request goes to the controller, and the dialog changes when the
 * controller calls back through the function installed in the dialog's constructor. On that call
 * the dialog reads the controller's state afresh and redraws from it, so it keeps no copy of the
 * run's state. The destructors take the callbacks out again, so a controller must outlive its
 * dialog.
 */
#include "BackupDialogViews.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Bundle.h"

namespace kc {
namespace {

// The table's columns, by the identifiers the controller answers to.
const char* const kResultColumns[] = {"typeColumn", "resultColumn"};
// Parallel to kResultColumns: the same index must mean the same column in both, as the header
// takes its text here and the cells their identifier there.
const char* const kResultColumnTitles[] = {"backupResultTypeColumnTitle", "backupResultResultColumnTitle"};

}  // namespace

BackupProgressDialog::BackupProgressDialog(BackupProgressWinController& controller, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      progressBar_(new QProgressBar(this)),
      progressTextField_(new QLabel(this)),
      stopButton_(new QPushButton(localized("stop"), this)) {
  setWindowTitle(localized("backupProgressWindowTitle"));
  setWindowModality(Qt::ApplicationModal);
  progressBar_->setTextVisible(false);
  progressTextField_->setTextFormat(Qt::PlainText);
  progressTextField_->setMinimumWidth(360);
  // Buttons in a QDialog are auto-default, so without this Enter could press Stop.
  stopButton_->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(progressBar_);
  layout->addWidget(progressTextField_);
  layout->addWidget(stopButton_, 0, Qt::AlignRight);

  connect(stopButton_, &QPushButton::clicked, this, [this] { controller_.stopButtonAction(); });
  // The controller keeps this function, so it holds a guarded pointer, which turns null when the
  // dialog is destroyed.
  controller_.setViewUpdate([view = QPointer<BackupProgressDialog>(this)] {
    if (view) view->refresh();
  });
  // The controller may have been given its state before this dialog existed; this takes it over
  // without waiting for the next change.
  refresh();
}

BackupProgressDialog::~BackupProgressDialog() { controller_.setViewUpdate({}); }

void BackupProgressDialog::refresh() {
  const BackupProgressWinController::View& state = controller_.view();
  // A range of 0 to 0 makes the bar busy (animated by the style); a stopped bar stands empty.
  progressBar_->setRange(0, state.animating ? 0 : 100);
  progressBar_->setValue(0);
  progressTextField_->setText(state.progressText);
  // The text is drawn at once, not when the loop next paints.
  if (state.visible) progressTextField_->repaint();
  stopButton_->setEnabled(state.stopEnabled);
  // Visibility follows the controller, so its showModalRun() and hideModalRun() open and close the
  // dialog through this line.
  setVisible(state.visible);
}

// QDialog::reject() is deliberately not called, since it would hide the dialog while the run goes
// on. If the user answers "no" to the question, the dialog simply stays up.
void BackupProgressDialog::reject() { controller_.stopButtonAction(); }

BackupResultDialog::BackupResultDialog(BackupResultWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      tableView_(new QTableWidget(0, 2, this)),
      okButton_(new QPushButton(localized("ok"), this)) {
  setWindowTitle(localized("backupResultWindowTitle"));
  tableView_->setHorizontalHeaderLabels(
      {localized(kResultColumnTitles[0]), localized(kResultColumnTitles[1])});
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->verticalHeader()->hide();
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setSelectionMode(QAbstractItemView::NoSelection);
  tableView_->setMinimumSize(480, 240);
  okButton_->setDefault(true);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tableView_);
  layout->addWidget(buttons);

  connect(okButton_, &QPushButton::clicked, this, [this] { controller_.okButtonAction(); });
  controller_.setReload([view = QPointer<BackupResultDialog>(this)] {
    if (view) view->reloadData();
  });
  // The controller now reaches this dialog as its session, and the destructor has to withdraw that
  // pointer.
  controller_.setSession(this);
  reloadData();
}

BackupResultDialog::~BackupResultDialog() {
  // Another session may have been set since; that one is left in place.
  if (controller_.session() == this) controller_.setSession(nullptr);
  controller_.setReload({});
}

void BackupResultDialog::reloadData() {
  const int rows = controller_.numberOfRows();
  // Surplus rows go with their items; in the rows that stay, setItem() deletes the old item and
  // takes ownership of the new one.
  tableView_->setRowCount(rows);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 2; ++column)
      tableView_->setItem(
          row, column,
          new QTableWidgetItem(controller_.objectValue(QLatin1String(kResultColumns[column]), row)));
  // Only the type column is fitted to its content; the result column stretches over the remaining
  // width.
  tableView_->resizeColumnToContents(0);
}

void BackupResultDialog::reject() { controller_.okButtonAction(); }

}  // namespace kc
