/*
 * Shows the restore window as a Qt widget and keeps no restore state of its own: the controller's
 * view holds the devices, backups, boxes and buttons. User actions go to the controller through
 * the connections made in the constructor. The controller calls back through the function given to
 * setViewUpdate, and refresh then copies the whole display into the widgets. Because refresh
 * writes to the widgets that report user actions, each one is either signal-blocked there or
 * connected by a signal that only the user can cause. The controller must outlive the view, whose
 * destructor still calls it.
 */
#include "RestoreWindowView.h"

#include <utility>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Bundle.h"
#include "EscapeClosesWindow.h"
#include "SvgIcon.h"

namespace kc {
namespace {

// Lets refresh compare the pop-up's texts with the wanted ones, so that an unchanged list is not
// rebuilt.
QStringList itemsOf(const QComboBox& popup) {
  QStringList items;
  for (int i = 0; i < popup.count(); ++i) items.append(popup.itemText(i));
  return items;
}

// Page positions in tabs_; the constructor has to insert the pages at these same indexes.
constexpr int kInitTab = 0;
constexpr int kRestoreTab = 1;

}  // namespace

RestoreWindowView::RestoreWindowView(RestoreWinController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      deviceTable_(new QTableWidget(0, 1, this)),
      tabs_(new QStackedWidget(this)),
      backupPopup_(new QComboBox(this)),
      restoreButton_(new QPushButton(localized("restoreButtonTitle"), this)),
      downloadButton_(new QPushButton(localized("restoreDownloadButtonTitle"), this)),
      cancelButton_(new QPushButton(localized("cancel"), this)) {
  closeOnEscape(*this);
  setWindowTitle(localized("restoreWindowTitle"));

  deviceTable_->setHorizontalHeaderLabels({localized("restoreDeviceColumnTitle")});
  deviceTable_->horizontalHeader()->setStretchLastSection(true);
  deviceTable_->verticalHeader()->hide();
  deviceTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  deviceTable_->setSelectionMode(QAbstractItemView::SingleSelection);
  deviceTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  deviceTable_->setIconSize(QSize(32, 32));
  deviceTable_->setMinimumWidth(220);
  // Tab leaves the table for the backup's controls instead of walking its rows.
  deviceTable_->setTabKeyNavigation(false);

  auto* initPage = new QWidget(tabs_);
  auto* initText = new QLabel(localized("restoreInitMessage"), initPage);
  initText->setWordWrap(true);
  initText->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(initPage))->addWidget(initText);

  auto* restorePage = new QWidget(tabs_);
  auto* restoreLayout = new QVBoxLayout(restorePage);
  restoreLayout->addWidget(new QLabel(localized("restoreBackupLabel"), restorePage));
  restoreLayout->addWidget(backupPopup_);
  restoreLayout->addWidget(new QLabel(localized("restoreGroupsLabel"), restorePage));
  // This order fixes both the boxes' places on the page and their turn in the tab chain below.
  for (const RestoreGroup group : {RestoreGroup::basic, RestoreGroup::browser, RestoreGroup::network,
                                   RestoreGroup::addressbook, RestoreGroup::mail, RestoreGroup::iTunes}) {
    auto* box = new QCheckBox(restorePage);
    restoreLayout->addWidget(box);
    checkBoxes_.append({group, box});
    // clicked comes only from the user, never from setChecked, so refresh can set a box without
    // the change returning to the controller.
    connect(box, &QCheckBox::clicked, this,
            [this, group](bool checked) { controller_.setChecked(group, checked); });
  }
  restoreLayout->addStretch();
  auto* runButtons = new QHBoxLayout;
  runButtons->addStretch();
  runButtons->addWidget(downloadButton_);
  runButtons->addWidget(restoreButton_);
  restoreLayout->addLayout(runButtons);
  // The keyboard's order follows the way through the window: the device, its backup, the groups,
  // then the buttons.
  QWidget* previous = backupPopup_;
  QWidget::setTabOrder(deviceTable_, backupPopup_);
  // exchange hands over the previous widget and stores the current one, which links neighbours:
  // pop-up to basic, basic to browser, and so on to iTunes. The next loop carries on from the
  // iTunes box to the download button.
  for (const auto& [group, box] : std::as_const(checkBoxes_))
    QWidget::setTabOrder(std::exchange(previous, box), box);
  for (QWidget* button : {downloadButton_, restoreButton_, cancelButton_})
    QWidget::setTabOrder(std::exchange(previous, button), button);
  tabs_->insertWidget(kInitTab, initPage);
  tabs_->insertWidget(kRestoreTab, restorePage);

  auto* panes = new QHBoxLayout;
  panes->addWidget(deviceTable_);
  panes->addWidget(tabs_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(panes, 1);
  layout->addLayout(bottom);
  resize(640, 400);

  // With one column and single selection at most one item is selected; its row is passed on, and
  // -1 stands for no selection.
  connect(deviceTable_, &QTableWidget::itemSelectionChanged, this, [this] {
    const QList<QTableWidgetItem*> selected = deviceTable_->selectedItems();
    controller_.tableViewSelectionDidChange(selected.isEmpty() ? -1 : selected.first()->row());
  });
  // activated reports a user's choice even when the same entry is picked again, so that backup is
  // then requested anew.
  connect(backupPopup_, &QComboBox::activated, this,
          [this](int index) { controller_.restoreBasicPopupButtonAction(index); });
  connect(restoreButton_, &QPushButton::clicked, this, [this] { controller_.restoreButtonAction(); });
  connect(downloadButton_, &QPushButton::clicked, this, [this] { controller_.downloadButtonAction(); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { controller_.cancelButtonAction(); });
  // The guarded pointer turns null when the widget is destroyed, so a late call does nothing.
  controller_.setViewUpdate([view = QPointer<RestoreWindowView>(this)] {
    if (view) view->refresh();
  });
  // The callback covers later changes only; the state the controller already has is drawn here.
  refresh();
}

RestoreWindowView::~RestoreWindowView() { controller_.setViewUpdate({}); }

QCheckBox* RestoreWindowView::checkBox(RestoreGroup group) const {
  for (const auto& [boxGroup, box] : checkBoxes_)
    if (boxGroup == group) return box;
  return nullptr;
}

// Answers from the page really on screen, not from the controller's display.
QString RestoreWindowView::shownTab() const {
  return tabs_->currentIndex() == kRestoreTab ? QStringLiteral("restore") : QStringLiteral("init");
}

void RestoreWindowView::refresh() {
  const RestoreWinController::View& state = controller_.view();
  const RestoreWinDisplay& display = state.display;
  {
    // Changing rows or selection would emit itemSelectionChanged and send the controller a device
    // choice nobody made.
    const QSignalBlocker blocker(deviceTable_);
    if (deviceTable_->rowCount() != display.devices.size())
      deviceTable_->setRowCount(int(display.devices.size()));
    for (int row = 0; row < display.devices.size(); ++row) {
      const RestoreDeviceRow& device = display.devices[row];
      QTableWidgetItem* item = deviceTable_->item(row, 0);
      // Rows just added have no item yet: growing from one device to three reuses row 0 and
      // creates items for rows 1 and 2, which the table then owns.
      if (!item) deviceTable_->setItem(row, 0, item = new QTableWidgetItem);
      item->setText(device.name);
      item->setIcon(device.iconName.isEmpty() ? QIcon() : bundleSvgIcon(device.iconName));
    }
    if (display.selectedRow < 0)
      deviceTable_->clearSelection();
    else
      deviceTable_->selectRow(display.selectedRow);
    deviceTable_->setEnabled(display.tableEnabled);
  }
  tabs_->setCurrentIndex(display.tab == "restore" ? kRestoreTab : kInitTab);
  {
    const QSignalBlocker blocker(backupPopup_);
    if (itemsOf(*backupPopup_) != display.popupItems) {
      backupPopup_->clear();
      backupPopup_->addItems(display.popupItems);
    }
    // Set on every pass, since refilling an emptied pop-up makes Qt select its first entry
    // whatever popupIndex says.
    backupPopup_->setCurrentIndex(display.popupIndex);
    backupPopup_->setEnabled(display.popupEnabled);
  }
  for (const auto& [group, box] : checkBoxes_) {
    const RestoreCheckBox& shown = display.checkBox(group);
    // The two-argument arg fills both places in one pass, so a percent marker inside the title is
    // not replaced by the reason.
    box->setText(shown.reason.isEmpty()
                     ? shown.title
                     : localized("backupItemUnavailableFormat").arg(shown.title, shown.reason));
    box->setToolTip(shown.reason);
    box->setChecked(shown.checked);
    box->setEnabled(shown.enabled);
    box->setVisible(!shown.hidden);
  }
  restoreButton_->setEnabled(display.restoreEnabled);
  downloadButton_->setEnabled(display.downloadEnabled);

  // Comes last so that the controls are already filled when the window's visibility and raise
  // count are acted on.
  presence_.follow(*this, state.visible, state.raiseCount);
}

// Each showing starts at the device table, the head of the tab chain, wherever the focus was
// before.
void RestoreWindowView::showEvent(QShowEvent* event) {
  deviceTable_->setFocus(Qt::OtherFocusReason);
  QWidget::showEvent(event);
}

// Tells the controller about closes it did not start, such as from the title bar. Qt hides the
// widget only after this handler returns, so it is still visible while windowWillClose runs.
void RestoreWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  controller_.windowWillClose();
}

}  // namespace kc
