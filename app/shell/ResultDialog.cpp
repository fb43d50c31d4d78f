/*
 * Builds the result table and its OK button and keeps them in step with the controller, which owns
 * the rows. The constructor hooks the controller's reload and session to this dialog and fills the
 * table once; each later reload refills it, and the destructor unhooks the dialog again. OK and a
 * rejected dialog both end in the controller's okButtonAction(), so the session has a single way
 * out.
 */
#include "ResultDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Bundle.h"

namespace kc {
namespace {

// The table's columns, by the identifiers the controller answers to.
const char* const kResultColumns[] = {"typeColumn", "resultColumn"};

}  // namespace

ResultDialog::ResultDialog(ResultWinController& controller, const ResultDialogTitles& titles, QWidget* parent)
    : ModalDialog(parent),
      controller_(controller),
      tableView_(new QTableWidget(0, 2, this)),
      okButton_(new QPushButton(localized("ok"), this)) {
  setWindowTitle(localized(titles.window));
  tableView_->setHorizontalHeaderLabels({localized(titles.typeColumn), localized(titles.resultColumn)});
  tableView_->horizontalHeader()->setStretchLastSection(true);
  tableView_->verticalHeader()->hide();
  tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tableView_->setSelectionMode(QAbstractItemView::NoSelection);
  tableView_->setMinimumSize(480, 240);
  // A failure's reason tells the user what to do: it wraps, each row as tall as its text, and is
  // never cut short.
  tableView_->setWordWrap(true);
  tableView_->setTextElideMode(Qt::ElideNone);
  tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  okButton_->setDefault(true);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(okButton_, QDialogButtonBox::AcceptRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tableView_);
  layout->addWidget(buttons);

  connect(okButton_, &QPushButton::clicked, this, [this] { controller_.okButtonAction(); });
  // The controller keeps this callback, so it holds a QPointer, which turns null once the dialog
  // is destroyed, instead of a bare this.
  controller_.setReload([view = QPointer<ResultDialog>(this)] {
    if (view) view->reloadData();
  });
  controller_.setSession(this);
  reloadData();
}

ResultDialog::~ResultDialog() {
  // The session is cleared only while it is still this dialog; one that another view has installed
  // since stays.
  if (controller_.session() == this) controller_.setSession(nullptr);
  controller_.setReload({});
}

void ResultDialog::reloadData() {
  const int rows = controller_.numberOfRows();
  tableView_->setRowCount(rows);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < 2; ++column) {
      const QString value = controller_.objectValue(QLatin1String(kResultColumns[column]), row);
      auto* item = new QTableWidgetItem(value);
      item->setToolTip(value);
      // The table takes ownership of the item and deletes the one it replaces, so repeated reloads
      // do not pile up items.
      tableView_->setItem(row, column, item);
    }
  tableView_->resizeColumnToContents(0);
}

// The base class's reject() is not called: the dialog ends through the controller, with the same
// result as OK.
void ResultDialog::reject() { controller_.okButtonAction(); }

}  // namespace kc
