/*
 * Builds the page's widgets, passes what the user does to SyncSettingsPage and copies the page's
 * display back into the controls. A handler calls a page action, the action ends by calling the
 * view update callback, and refresh() then runs before the handler returns, possibly inside the
 * signal that started it. Signals that fire only for user actions, together with blocked signals
 * during refresh(), keep this from going round in a loop. The page is held by reference and used
 * in the destructor, so it must outlive the view.
 */
#include "SyncSettingsPageView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Bundle.h"
#include "DefaultSyncFolderDialog.h"
#include "Paths.h"

namespace kc {
namespace {

// Tag 0 has a title of its own; another tag, such as 90, is put into the minutes text as its
// number.
QString intervalTitle(int tag) {
  return tag == 0 ? localized("syncIntervalNoneItemTitle")
                  : localized("syncIntervalMinutesItemTitle").arg(tag);
}

}  // namespace

// Members are initialised in the order the class declares them, so the two group boxes must stay
// declared ahead of the buttons and the table that take them as parent. The parents own the
// widgets, and nothing here is deleted by hand.
SyncSettingsPageView::SyncSettingsPageView(SyncSettingsPage& page, QWidget* parent)
    : QWidget(parent),
      page_(page),
      startAtLaunch_(new QCheckBox(localized("syncStartAtLaunchCheckTitle"), this)),
      intervalPopup_(new QComboBox(this)),
      syncBox_(new QGroupBox(localized("syncBoxTitle"), this)),
      confirmButton_(new QPushButton(localized("confirmDefaultSyncFolderButtonTitle"), syncBox_)),
      userPathBox_(new QGroupBox(localized("userPathBoxTitle"), this)),
      userPathTable_(new QTableWidget(0, 2, userPathBox_)),
      addButton_(new QPushButton(localized("addUserFolderButtonTitle"), userPathBox_)),
      deleteButton_(new QPushButton(localized("deleteUserFolderButtonTitle"), userPathBox_)),
      dialog_(new DefaultSyncFolderDialog(page.defaultSyncFolderWinController(), this)) {
  // The tag travels as the item's data: the activated handler reads it back, and refresh() finds
  // the item by it, so neither depends on the item's position.
  for (const int tag : SyncSettingsPage::kIntervalTags) intervalPopup_->addItem(intervalTitle(tag), tag);
  auto* interval = new QHBoxLayout;
  interval->addWidget(new QLabel(localized("syncIntervalLabel"), this));
  interval->addWidget(intervalPopup_);
  interval->addStretch();

  auto* folders = new QGridLayout(syncBox_);
  for (const SyncFolderCheckBox& shown : page_.display().folders) {
    auto* box = new QCheckBox(shown.title, syncBox_);
    // The count of boxes made so far gives the cell, three to a row: the fifth box has index 4 and
    // goes to row 1, column 1. The box must be appended after this line, or the cells shift by
    // one.
    folders->addWidget(box, int(folderBoxes_.size()) / 3, int(folderBoxes_.size()) % 3);
    folderBoxes_.append({shown.tag, box});
    // clicked is not emitted by setChecked(), so refresh() can set the box without calling the
    // page. The tag is copied into the closure because it outlives the loop.
    connect(box, &QCheckBox::clicked, this,
            [this, tag = shown.tag](bool checked) { page_.defaultSyncFolderButtonAction(tag, checked); });
  }
  // With five boxes in two rows, rowCount() is 2, so the button takes the next row and spans the
  // three columns.
  folders->addWidget(confirmButton_, folders->rowCount(), 0, 1, 3, Qt::AlignLeft);

  // The labels go by position and must follow kCheckColumnIndex and kPathColumnIndex.
  userPathTable_->setHorizontalHeaderLabels(
      {localized("userFolderCheckColumnTitle"), localized("userFolderPathColumnTitle")});
  userPathTable_->horizontalHeader()->setSectionResizeMode(kCheckColumnIndex, QHeaderView::ResizeToContents);
  userPathTable_->horizontalHeader()->setStretchLastSection(true);
  userPathTable_->verticalHeader()->hide();
  userPathTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  userPathTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  // This stops the text from being edited in place; the check boxes can still be toggled.
  userPathTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* userButtons = new QHBoxLayout;
  userButtons->addWidget(addButton_);
  userButtons->addWidget(deleteButton_);
  userButtons->addStretch();
  auto* userPaths = new QVBoxLayout(userPathBox_);
  userPaths->addWidget(userPathTable_);
  userPaths->addLayout(userButtons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(startAtLaunch_);
  layout->addLayout(interval);
  layout->addWidget(syncBox_);
  layout->addWidget(userPathBox_, 1);

  connect(startAtLaunch_, &QCheckBox::clicked, this,
          [this](bool checked) { page_.syncStartAtLaunchCheckButtonAction(checked); });
  // activated reports a choice by the user and not a change of index made by the program.
  connect(intervalPopup_, &QComboBox::activated, this, [this](int index) {
    page_.syncIntervalPopupButtonAction(intervalPopup_->itemData(index).toInt());
  });
  connect(confirmButton_, &QPushButton::clicked, this,
          [this] { page_.confirmDefaultSyncFolderButtonAction(); });
  connect(addButton_, &QPushButton::clicked, this, [this] { page_.addUserFolderButtonAction(); });
  connect(deleteButton_, &QPushButton::clicked, this, [this] { page_.deleteUserFolderButtonAction(); });
  connect(userPathTable_, &QTableWidget::itemSelectionChanged, this, [this] {
    const QList<QTableWidgetItem*> selected = userPathTable_->selectedItems();
    // Selection is by single rows, so the selected items share one row and the first is enough.
    page_.tableViewSelectionDidChange(selected.isEmpty() ? -1 : selected.first()->row());
  });
  connect(userPathTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // itemChanged also fires for the path cells, which are not for the user to edit.
    if (item->column() != kCheckColumnIndex) return;
    page_.setObjectValue(item->checkState() == Qt::Checked ? 1 : 0, SyncSettingsPage::kCheckColumn,
                         item->row());
  });

  // The guarded pointer turns null if the view is destroyed, so the closure holds no dangling
  // parent. A cancelled dialog returns an empty path, which becomes nullopt for the page.
  page_.setFolderPicker([view = QPointer<SyncSettingsPageView>(this)]() -> std::optional<QString> {
    const QString path = QFileDialog::getExistingDirectory(view, localized("userFolderDialogTitle"),
                                                           Paths::homeDirectory(), QFileDialog::ShowDirsOnly);
    if (path.isEmpty()) return std::nullopt;
    return path;
  });
  page_.setViewUpdate([view = QPointer<SyncSettingsPageView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

// The page lives on after the view, so both callbacks are taken back; adding a folder then does
// nothing until another picker is set.
SyncSettingsPageView::~SyncSettingsPageView() {
  page_.setViewUpdate({});
  page_.setFolderPicker({});
}

// Null for a tag without a box, such as 2. refresh() uses the result unchecked, which holds
// because the constructor makes a box for each folder in the display and the page does not change
// that set afterwards.
QCheckBox* SyncSettingsPageView::folderBox(int tag) const {
  for (const auto& [boxTag, box] : folderBoxes_)
    if (boxTag == tag) return box;
  return nullptr;
}

void SyncSettingsPageView::refresh() {
  const SyncSettingsDisplay& display = page_.display();
  startAtLaunch_->setVisible(!display.startAtLaunchHidden);
  startAtLaunch_->setChecked(display.startAtLaunchChecked);
  {
    const QSignalBlocker blocker(intervalPopup_);
    // findData() gives -1 for an interval that no item carries, such as 45, and the pop-up then
    // shows no choice; 60 gives index 1.
    intervalPopup_->setCurrentIndex(intervalPopup_->findData(int(display.intervalTag)));
  }
  syncBox_->setVisible(!display.syncBoxHidden);
  for (const SyncFolderCheckBox& shown : display.folders) {
    QCheckBox* box = folderBox(shown.tag);
    box->setVisible(!shown.hidden);
    box->setChecked(shown.checked);
  }
  userPathBox_->setVisible(!display.userPathBoxHidden);
  {
    // Filling cells and moving the selection would otherwise emit itemChanged and
    // itemSelectionChanged, whose handlers call the page and so refresh() again. The block has to
    // last until the selection is set below.
    const QSignalBlocker blocker(userPathTable_);
    // Surplus rows go from the end and the rest are rewritten: when Foo is removed from Foo and
    // Bar, the second row is dropped and the first one takes Bar's path and check.
    userPathTable_->setRowCount(int(display.userFolders.size()));
    for (int row = 0; row < display.userFolders.size(); ++row) {
      const UserFolderRow& folder = display.userFolders[row];
      // Items are kept and changed in place: this may run inside the table's own signal for one.
      QTableWidgetItem* check = userPathTable_->item(row, kCheckColumnIndex);
      // A newly added row has no items yet; the table owns those created here.
      if (!check) {
        userPathTable_->setItem(row, kCheckColumnIndex, check = new QTableWidgetItem);
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      }
      check->setCheckState(folder.checked ? Qt::Checked : Qt::Unchecked);
      QTableWidgetItem* path = userPathTable_->item(row, kPathColumnIndex);
      if (!path) {
        userPathTable_->setItem(row, kPathColumnIndex, path = new QTableWidgetItem);
        path->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      }
      path->setText(folder.path);
    }
    // The page's selection wins over the table's, so the row left highlighted after a removal is
    // cleared.
    if (display.selectedRow < 0)
      userPathTable_->clearSelection();
    else
      userPathTable_->selectRow(display.selectedRow);
  }
  deleteButton_->setEnabled(display.deleteEnabled);
}

}  // namespace kc
