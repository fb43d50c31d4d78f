#include "RestoreDialogViews.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Bundle.h"
#include "MessageDialogLayout.h"

namespace kc {
namespace {

QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The table's columns, by the identifiers the controller answers to.
const char* const kResultColumns[] = {"typeColumn", "resultColumn"};
const char* const kResultColumnTitles[] = {"restoreResultTypeColumnTitle", "restoreResultResultColumnTitle"};

}  // namespace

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
  if (controller_.session() == this) controller_.setSession(nullptr);
}

void RestoreConfirmDialog::reject() { controller_.cancelButtonAction(); }

RestoreProgressDialog::RestoreProgressDialog(RestoreProgressWinController& controller, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      titleText_(plainLabel(this)),
      progress_(new QProgressBar(this)),
      progressText_(plainLabel(this)),
      stopButton_(new QPushButton(localized("stop"), this)) {
  setWindowModality(Qt::ApplicationModal);
  progress_->setTextVisible(false);
  titleText_->setMinimumWidth(360);
  stopButton_->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titleText_);
  layout->addWidget(progress_);
  layout->addWidget(progressText_);
  layout->addWidget(stopButton_, 0, Qt::AlignRight);

  connect(stopButton_, &QPushButton::clicked, this, [this] { controller_.stopButtonAction(); });
  controller_.setViewUpdate([view = QPointer<RestoreProgressDialog>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

RestoreProgressDialog::~RestoreProgressDialog() { controller_.setViewUpdate({}); }

void RestoreProgressDialog::refresh() {
  const RestoreProgressWinController::View& state = controller_.view();
  const RestoreProgressDisplay& display = state.display;
  setWindowTitle(display.title);
  titleText_->setText(display.titleText);
  // A range of 0 to 0 makes the bar busy (animated by the style); a stopped bar stands empty.
  progress_->setRange(0, display.animating ? 0 : 100);
  progress_->setValue(0);
  progressText_->setText(display.progressText);
  stopButton_->setEnabled(display.stopEnabled);
  setVisible(state.visible);
}

void RestoreProgressDialog::reject() { controller_.stopButtonAction(); }

RestoreResultDialog::RestoreResultDialog(RestoreResultWinController& controller, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      table_(new QTableWidget(0, 2, this)),
      okButton_(new QPushButton(localized("ok"), this)) {
  setWindowTitle(localized("restoreResultWindowTitle"));
  table_->setHorizontalHeaderLabels({localized(kResultColumnTitles[0]), localized(kResultColumnTitles[1])});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setMinimumSize(480, 240);
  okButton_->setDefault(true);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(buttons);

  connect(okButton_, &QPushButton::clicked, this, [this] { controller_.okButtonAction(); });
  controller_.setReload([view = QPointer<RestoreResultDialog>(this)] {
    if (view) view->reloadData();
  });
  controller_.setSession(this);
  reloadData();
}

RestoreResultDialog::~RestoreResultDialog() {
  if (controller_.session() == this) controller_.setSession(nullptr);
  controller_.setReload({});
}

void RestoreResultDialog::reloadData() {
  const int rows = int(controller_.resultList().size());
  table_->setRowCount(rows);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 2; ++column)
      table_->setItem(
          row, column,
          new QTableWidgetItem(controller_.objectValue(QLatin1String(kResultColumns[column]), row)));
  table_->resizeColumnToContents(0);
}

void RestoreResultDialog::reject() { controller_.okButtonAction(); }

}  // namespace kc
