/*
 * Lays out the page's controls and keeps them in step with the page's display in a loop. A user's
 * change goes to an action of the page; when the page then reports a change, refresh() copies
 * view() into the widgets. Setting a widget can itself emit a change signal, so two flags break
 * the loop: refreshing_ drops the item changes refresh() causes, and inIntervalAction_ drops a
 * nested end of editing. The page is held by reference and used in the destructor, so it must
 * outlive this view.
 */
#include "BackupSettingsPageView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Bundle.h"
#include "ProgressWindowView.h"
#include "ResultDialog.h"

namespace kc {

// The widgets and both dialogs are children of this view and are deleted with it. The dialogs
// attach to controllers that belong to the page's ManualBackupRun.
BackupSettingsPageView::BackupSettingsPageView(BackupSettingsPage& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      backupCheckButton_(new QCheckBox(localized("backupCheckButtonTitle"), this)),
      backupIntervalTextField_(new QLineEdit(this)),
      backupListTableView_(new QListWidget(this)),
      revertDefaultButton_(new QPushButton(localized("revertDefaultButtonTitle"), this)),
      backupNowButton_(new QPushButton(localized("backupNowButtonTitle"), this)),
      lastAutoBackupDateTextField_(new QLabel(this)),
      lastManualBackupDateTextField_(new QLabel(this)),
      progressDialog_(new ProgressWindowView(page.manualBackup().backupProgressWinController(),
                                             kBackupProgressParts, this)),
      resultDialog_(
          new ResultDialog(page.manualBackup().backupResultWinController(), kBackupResultTitles, this)) {
  backupIntervalTextField_->setMaximumWidth(80);
  lastAutoBackupDateTextField_->setTextFormat(Qt::PlainText);
  lastManualBackupDateTextField_->setTextFormat(Qt::PlainText);

  auto* interval = new QHBoxLayout;
  interval->addWidget(backupIntervalTextField_);
  interval->addWidget(new QLabel(localized("backupIntervalUnitLabel"), this));
  interval->addStretch();
  auto* fields = new QFormLayout;
  fields->addRow(localized("backupIntervalLabel"), interval);
  fields->addRow(localized("lastAutoBackupDateLabel"), lastAutoBackupDateTextField_);
  fields->addRow(localized("lastManualBackupDateLabel"), lastManualBackupDateTextField_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(revertDefaultButton_);
  buttons->addStretch();
  buttons->addWidget(backupNowButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(backupCheckButton_);
  layout->addLayout(fields);
  layout->addWidget(new QLabel(localized("backupItemsLabel"), this));
  layout->addWidget(backupListTableView_, 1);
  layout->addLayout(buttons);

  // clicked comes from the user's click and not from setChecked(), so this handler needs no
  // refreshing_ test.
  connect(backupCheckButton_, &QCheckBox::clicked, this,
          [this](bool on) { page_.backupCheckButtonAction(on); });
  connect(backupIntervalTextField_, &QLineEdit::editingFinished, this, [this] {
    // The refusal's alert takes the focus from the field, which ends its editing once more.
    if (inIntervalAction_) return;
    inIntervalAction_ = true;
    page_.backupIntervalTextFieldAction(backupIntervalTextField_->text());
    inIntervalAction_ = false;
  });
  // itemChanged reports new text, flags and tooltips as well as check marks, hence the test of
  // refreshing_. The item's row doubles as the index into the page's list, so the two must keep
  // the same order.
  connect(backupListTableView_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (refreshing_) return;
    page_.setObjectValue(item->checkState() == Qt::Checked, backupListTableView_->row(item));
  });
  connect(revertDefaultButton_, &QPushButton::clicked, this, [this] { page_.revertDefaultButtonAction(); });
  connect(backupNowButton_, &QPushButton::clicked, this, [this] { page_.backupNowButtonAction(); });
  // The page keeps a single callback, so a second view on the same page would replace this one.
  page_.setViewUpdate([view = QPointer<BackupSettingsPageView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

BackupSettingsPageView::~BackupSettingsPageView() { page_.setViewUpdate({}); }

void BackupSettingsPageView::refresh() {
  const BackupSettingsDisplay& display = page_.view();
  // Has to be set before the first item is touched and cleared on the way out; left set, it would
  // make the list ignore the user's check marks.
  refreshing_ = true;
  backupCheckButton_->setChecked(display.backupOn);
  // Writing only a different text leaves the cursor alone on unrelated changes. A refused "11"
  // differs from a stored "24" and is replaced here.
  if (backupIntervalTextField_->text() != display.interval)
    backupIntervalTextField_->setText(display.interval);
  // With an equal count the items are reused. This matters when a check mark leads back here from
  // inside itemChanged, as clear() would delete the item still being reported.
  if (backupListTableView_->count() != display.rows.size()) {
    backupListTableView_->clear();
    for (qsizetype row = 0; row < display.rows.size(); ++row) backupListTableView_->addItem(QString());
  }
  // An equal count can still mean other kinds, so each row's flags, text, tooltip and check mark
  // are written anew.
  for (int row = 0; row < backupListTableView_->count(); ++row) {
    QListWidgetItem* item = backupListTableView_->item(row);
    const BackupItemRow& shown = display.rows[row];
    if (shown.unavailableReason.isEmpty()) {
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setText(shown.name);
    } else {
      item->setFlags(Qt::ItemIsUserCheckable);  // greyed: nothing to choose on this computer
      // The two-argument arg() fills both places in one pass, so a "%2" inside the name would stay
      // as it is.
      item->setText(localized("backupItemUnavailableFormat").arg(shown.name, shown.unavailableReason));
    }
    item->setToolTip(shown.unavailableReason);
    item->setCheckState(shown.checked ? Qt::Checked : Qt::Unchecked);
  }
  backupNowButton_->setEnabled(display.backupNowEnabled);
  lastAutoBackupDateTextField_->setText(display.lastAutoBackupDate);
  lastManualBackupDateTextField_->setText(display.lastManualBackupDate);
  refreshing_ = false;
}

}  // namespace kc
