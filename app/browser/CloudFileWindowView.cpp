/*
 * Builds the window's widgets once, in the constructor, and afterwards copies the controller's
 * display values into them. User actions go from widget signals to the controller's parts, and the
 * controller answers through the update callback, which runs refresh(). The construction order
 * matters: the menus come before the toolbar that reuses their actions, the file views before
 * their context menus and drops, and all of them before the first refresh(). The destructor clears
 * the callbacks and deletes the widgets while the controller still exists.
 */
#include "CloudFileWindowView.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "BrowserImages.h"
#include "Bundle.h"
#include "CategoryModel.h"
#include "FileListModel.h"
#include "ImageAndTextCell.h"
#include "ImageBrowserView.h"
#include "ListTableView.h"
#include "PreviewPaneView.h"
#include "Server.h"
#include "ToolbarItemIdentifiers.h"
#include "WinManager.h"

namespace kc {
namespace {

// The page numbers are also the positions in the toolbar's view type box, so makeToolbar() must
// add the icon view's entry first.
constexpr int kIconViewPage = 0;
constexpr int kListViewPage = 1;
// The search field's usual width, and the most a long placeholder may widen it to.
constexpr int kSearchFieldWidth = 240;
constexpr int kSearchFieldMostWidth = 480;

// The width at which a line edit shows `text` whole beside its clear button: the style's frame
// and margins around the text, the field's own two-pixel margins, and the clear button's room as
// QLineEdit reserves it (a 16-pixel icon, 32 in a field 34 pixels high or more, in a button six
// pixels wider, with a quarter of the icon as margin). The text's width is rounded up: the field
// elides its placeholder when the text's exact width passes the room, by a fraction of a pixel.
int lineEditWidthShowing(const QLineEdit& field, const QString& text) {
  const QFontMetrics metrics = field.fontMetrics();
  const QMargins margins = field.textMargins();
  const int icon = field.sizeHint().height() < 34 ? 16 : 32;
  // A 16-pixel icon takes 16 + 6 + 4 = 26 pixels, a 32-pixel one 32 + 6 + 8 = 46.
  const int clearButton = field.isClearButtonEnabled() ? icon + 6 + icon / 4 : 0;
  const int textWidth = static_cast<int>(std::ceil(QFontMetricsF(field.font()).horizontalAdvance(text)));
  // A text 150.2 pixels wide counts as 151; with no text margins and a 16-pixel icon the content
  // is 151 + 4 + 26 = 181, to which the style then adds its frame.
  const int content = textWidth + margins.left() + margins.right() + 4 + clearButton;
  QStyleOptionFrame option;
  option.initFrom(&field);
  // initFrom() does not set the frame width, and the style needs it to add the right room around
  // the content.
  option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
  return field.style()
      ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(content, metrics.height()), &field)
      .width();
}
constexpr int kIndicatorSize = 16;

// The header of a column sorts by that column; the place column does not sort.
constexpr std::pair<FileListModel::Column, SortKey> kSortColumns[] = {
    {FileListModel::Name, SortKey::Name},
    {FileListModel::Size, SortKey::Size},
    {FileListModel::Kind, SortKey::Kind},
    {FileListModel::ModDate, SortKey::ModDate},
};

// A column that is not in the table, such as Place or the header's -1 for no column, gives
// nothing, and the caller then leaves the order alone.
std::optional<SortKey> sortKeyOfColumn(int column) {
  for (const auto& [sortColumn, key] : kSortColumns)
    if (sortColumn == column) return key;
  return std::nullopt;
}

// A key without a column gives -1, which makes QHeaderView show no indicator.
int columnOfSortKey(SortKey key) {
  for (const auto& [sortColumn, sortKey] : kSortColumns)
    if (sortKey == key) return sortColumn;
  return -1;
}

}  // namespace

CloudFileWindowView::CloudFileWindowView(std::shared_ptr<CloudFileWinController> controller)
    : controller_(std::move(controller)) {
  // A request made before the view existed is not acted on.
  nameEditRequestCount_ = controller_->display().nameEditRequestCount;
  // Closing the window ends in its deletion, which is why the callbacks given to the controller
  // below hold it through QPointer.
  setAttribute(Qt::WA_DeleteOnClose);
  menus_ = std::make_unique<CloudFileWindowMenus>(*controller_, *this);
  setMenuBar(menus_->menuBar());
  makeToolbar();

  categoryOutlineView_ = new QTreeView;
  // A view does not take ownership of its delegate, so the delegate is made the view's child.
  categoryOutlineView_->setItemDelegate(new ImageAndTextCell(categoryOutlineView_));
  categoryOutlineView_->setModel(&controller_->categoryModel());
  // setModel() gives the view a new selection model of its own, so the controller's must be set
  // after it; otherwise the view and the controller would follow different selections.
  categoryOutlineView_->setSelectionModel(&controller_->categorySelection());
  categoryOutlineView_->setHeaderHidden(true);
  categoryOutlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
  categoryOutlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The tree's own expanding is off because the double-click action below gets a callback that
  // does it; with both, one double click could toggle the row twice.
  categoryOutlineView_->setExpandsOnDoubleClick(false);
  connect(categoryOutlineView_, &QTreeView::clicked, this,
          [this] { controller_->navigation().categoryOutlineViewClickAction(); });
  connect(categoryOutlineView_, &QTreeView::doubleClicked, this, [this] {
    controller_->navigation().categoryOutlineViewDoubleClickAction(
        [view = QPointer(categoryOutlineView_), this] {
          // The tree is deleted in this window's destructor, so a null view also means that `this`
          // must not be used.
          if (!view) return;
          const QModelIndexList rows = controller_->categorySelection().selectedRows();
          // The row toggled is the one selected when the callback runs, not the one that was
          // clicked; with nothing selected nothing happens.
          if (!rows.isEmpty()) view->setExpanded(rows.first(), !view->isExpanded(rows.first()));
        });
  });

  fileTableView_ = new ListTableView;
  connectFileTableView();
  imageBrowserView_ = new ImageBrowserView(*controller_);
  chooseContextMenus();
  connectDrops();
  fileTabView_ = new QStackedWidget;
  fileTabView_->insertWidget(kIconViewPage, imageBrowserView_);
  fileTabView_->insertWidget(kListViewPage, fileTableView_);
  previewSubView_ = new PreviewPaneView;
  previewSubView_->setMovieFailed([this](const QString& movieFile, const QString& description) {
    controller_->preview().movieFailed(movieFile, description);
  });
  fileSplitView_ = new QSplitter(Qt::Horizontal);
  // Dragging the divider never hides the pane: it keeps its minimum width.
  fileSplitView_->setChildrenCollapsible(false);
  fileSplitView_->addWidget(fileTabView_);
  fileSplitView_->addWidget(previewSubView_);
  // Extra width goes to the file area, so the preview pane keeps its size when the window grows.
  // The outer splitter does the same for the sidebar.
  fileSplitView_->setStretchFactor(0, 1);
  fileSplitView_->setSizes({600, 240});

  cloudFileSplitView_ = new QSplitter(Qt::Horizontal);
  cloudFileSplitView_->addWidget(categoryOutlineView_);
  cloudFileSplitView_->addWidget(fileSplitView_);
  cloudFileSplitView_->setStretchFactor(1, 1);
  cloudFileSplitView_->setSizes({200, 600});

  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeAddressBar());
  layout->addWidget(cloudFileSplitView_, 1);
  layout->addWidget(makeBottomBar());
  setCentralWidget(content);
  resize(1120, 600);

  // The controller is shared and can outlive the window, so neither callback may keep a plain
  // pointer to it.
  controller_->setViewUpdate([view = QPointer<CloudFileWindowView>(this)] {
    if (view) view->refresh();
  });
  controller_->setCloseView([view = QPointer<CloudFileWindowView>(this)] {
    if (view) view->close();
  });
  refresh();
}

CloudFileWindowView::~CloudFileWindowView() {
  // Cleared first, so that nothing the controller reports during the teardown reaches this window.
  // The QPointer guards would not stop it here, since they turn null only in the base class's
  // destructor.
  controller_->setViewUpdate({});
  controller_->setCloseView({});
  // The widgets show the controller's models and selection models, which go with the controller
  // when this view holds its last reference: the widgets go first.
  delete takeCentralWidget();
  // The toolbar is outside the central widget and needs its own delete. Left to the base class, it
  // would go only after menus_, whose actions its buttons show, and after controller_.
  delete toolbar_;
}

// Walks the default identifiers in order: one with an action in the table becomes a button, the
// view type box and the flexible space get widgets of their own, and an unknown identifier is
// skipped.
void CloudFileWindowView::makeToolbar() {
  const CloudFileWindowActions& actions = menus_->actions();
  const QHash<QString, QAction*> items = {
      {"prevToolbarItem", actions.back},
      {"nextToolbarItem", actions.forward},
      {"upToolbarItem", actions.up},
      {"syncStartToolbarItem", actions.syncStartStop},
      {"syncStatusToolbarItem", actions.syncStatus},
      {"downloadToolbarItem", actions.download},
      {"uploadToolbarItem", actions.upload},
      {"messageToolbarItem", actions.message},
      {"deviceInfoToolbarItem", actions.deviceInfo},
      {"settingToolbarItem", actions.setting},
      {"backupStatusToolbarItem", actions.backupStatus},
      {"terminateToolbarItem", actions.terminate},
      {"preferenceToolbarItem", actions.preference},
  };
  toolbar_ = addToolBar(QString());
  toolbar_->setMovable(false);
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (const QString& identifier : toolbarDefaultItemIdentifiers(Server::sharedInstance().baseSettings())) {
    if (QAction* action = items.value(identifier)) {
      toolbar_->addAction(action);
      // The Upload button opens its menu of pickers at the click.
      if (auto* button = qobject_cast<QToolButton*>(toolbar_->widgetForAction(action));
          button && action->menu())
        button->setPopupMode(QToolButton::InstantPopup);
    } else if (identifier == "iconTypeToolbarItem") {
      viewTypePopupButton_ = new QComboBox;
      viewTypePopupButton_->addItem(actions.iconView->text());
      viewTypePopupButton_->addItem(actions.listView->text());
      // QComboBox sends activated only for a choice by the user, so refresh() setting the index
      // does not call the controller back.
      connect(viewTypePopupButton_, &QComboBox::activated, this,
              [this](int index) { controller_->viewOptions().viewTypeButtonAction(index); });
      toolbar_->addWidget(viewTypePopupButton_);
    } else if (identifier == kFlexibleSpaceItemIdentifier) {
      auto* space = new QWidget;
      // The expanding spacer takes the free width and pushes the items after it towards the far
      // end.
      space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      toolbar_->addWidget(space);
    }
  }
}

void CloudFileWindowView::chooseContextMenus() {
  // The location is read at each call, so the menu follows it without refresh() having to swap
  // menus.
  const auto chooser = [this] {
    return ListTableView::contextMenuFor(controller_->parentFileItem(), menus_->fileContextMenu(),
                                         menus_->trashedFileContextMenu());
  };
  fileTableView_->setMenuChooser(chooser);
  imageBrowserView_->setMenuChooser(chooser);
}

QWidget* CloudFileWindowView::makeAddressBar() {
  addressbarBox_ = new QWidget;
  auto* layout = new QHBoxLayout(addressbarBox_);
  layout->setContentsMargins(6, 4, 6, 4);
  addressTextField_ = new QLineEdit;
  connect(addressTextField_, &QLineEdit::returnPressed, this,
          [this] { controller_->navigation().addressTextFieldAction(addressTextField_->text()); });
  searchField_ = new QLineEdit;
  searchField_->setClearButtonEnabled(true);
  searchField_->setMaximumWidth(kSearchFieldWidth);
  connect(searchField_, &QLineEdit::returnPressed, this,
          [this] { controller_->navigation().searchFieldAction(searchField_->text()); });
  // The clear button ends the search, as an emptied field sent with the return key does.
  connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited does not come from setText(), so refresh() emptying the field at a new location
    // sends no search of its own.
    if (text.isEmpty()) controller_->navigation().searchFieldAction(text);
  });
  layout->addWidget(addressTextField_, 1);
  layout->addWidget(searchField_);
  // The keys file managers use to reach the address bar and the search field.
  const auto focusOn = [this](QKeySequence keys, QLineEdit* field) {
    // The shortcut belongs to the window and works while that window is active. With the field as
    // the context object, the connection ends when the field is deleted.
    connect(new QShortcut(keys, this), &QShortcut::activated, field, [field] {
      field->setFocus(Qt::ShortcutFocusReason);
      field->selectAll();
    });
  };
  focusOn(QKeySequence(Qt::CTRL | Qt::Key_L), addressTextField_);
  focusOn(QKeySequence::Find, searchField_);
  return addressbarBox_;
}

QWidget* CloudFileWindowView::makeBottomBar() {
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(8, 4, 8, 4);
  onlineStatusTextField_ = new QLabel;
  // By default QLabel guesses the format and could draw a text that looks like markup as rich
  // text.
  onlineStatusTextField_->setTextFormat(Qt::PlainText);
  onlineStatusButton_ = new QToolButton;
  onlineStatusButton_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  onlineStatusButton_->setAutoRaise(true);
  connect(onlineStatusButton_, &QToolButton::clicked, this,
          [this] { controller_->statusBar().onlineStatusButton(); });
  syncSpinningImageView_ = new QLabel;
  backupSpinningImageView_ = new QLabel;
  usedAmountIndicator_ = new QProgressBar;
  usedAmountIndicator_->setRange(0, 100);
  usedAmountIndicator_->setTextVisible(false);
  usedAmountIndicator_->setFixedSize(120, 12);
  usedAmountTextField_ = new QLabel;
  usedAmountTextField_->setTextFormat(Qt::PlainText);
  layout->addWidget(onlineStatusTextField_);
  layout->addWidget(onlineStatusButton_);
  layout->addSpacing(8);
  layout->addWidget(syncSpinningImageView_);
  layout->addWidget(backupSpinningImageView_);
  layout->addStretch(1);
  layout->addWidget(usedAmountIndicator_);
  layout->addSpacing(6);
  layout->addWidget(usedAmountTextField_);
  return bar;
}

// The model has to be set before the selection model, as in the sidebar, and before the section
// widths, since the header has no sections to resize without a model.
void CloudFileWindowView::connectFileTableView() {
  auto* nameCell = new ImageAndTextCell(fileTableView_);
  nameCell->setTextShouldEndEditing(&CloudFileWinNameEditing::controlTextShouldEndEditing);
  nameCell->setNameEdited([this](const QModelIndex& index, const QString& text) {
    controller_->nameEditing().tableViewSetObjectValue(text, index.row());
  });
  fileTableView_->setItemDelegateForColumn(int(FileListModel::Column::Name), nameCell);
  fileTableView_->setModel(&controller_->fileListModel());
  fileTableView_->setSelectionModel(&controller_->fileSelection());
  fileTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fileTableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileTableView_->setShowGrid(false);
  fileTableView_->setWordWrap(false);
  fileTableView_->verticalHeader()->hide();
  fileTableView_->verticalHeader()->setDefaultSectionSize(20);
  QHeaderView* header = fileTableView_->horizontalHeader();
  header->setSectionsClickable(true);
  // Sorting is not switched on in the table itself: a click on the header only moves the
  // indicator, and the signal connected below passes the wish on to the controller.
  header->setSortIndicatorShown(true);
  // Marks no column until refresh() has a sort key. The signal is connected only further down, so
  // this call does not reach the controller.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setStretchLastSection(true);
  header->resizeSection(int(FileListModel::Column::Name), 260);
  header->resizeSection(int(FileListModel::Column::Place), 160);
  header->resizeSection(int(FileListModel::Column::Size), 80);
  header->resizeSection(int(FileListModel::Column::Kind), 110);
  connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
    // A click on the place column finds no key, so the controller is not told and its order stays
    // as it was.
    if (const std::optional<SortKey> key = sortKeyOfColumn(column))
      controller_->viewOptions().tableViewSortDescriptorsDidChange(*key, order);
  });
  connect(fileTableView_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    controller_->opener().fileTableViewDoubleClickAction(index.row());
  });
  fileTableView_->setOpenAction([this] { controller_->opener().openMenuAction(); });
  fileTableView_->setDragDataMaker(
      [this](const QList<int>& rows) { return controller_->transfers().tableViewWriteRows(rows); });
}

// Copies the whole display each time instead of working out what changed, so the controller need
// not say what it altered. Three parts do compare with what was last shown and act only on a
// difference: the address with the search text, the search hint's width, and the name-editing
// request.
void CloudFileWindowView::refresh() {
  const CloudFileWindowDisplay& display = controller_->display();
  setWindowTitle(display.title);
  menus_->refresh();
  toolbar_->setVisible(display.toolbarShown);
  addressbarBox_->setVisible(display.addressbarShown);
  // Typed text stays until the location changes: a path that leads nowhere is left to correct.
  // The search field then shows the new location's search, if any.
  if (display.addressText != shownAddress_) {
    // Compared with the last location shown, not with what the field holds: while the location
    // stays "/A", a half-typed "/B" survives a refresh caused by, say, a new online text.
    shownAddress_ = display.addressText;
    addressTextField_->setText(shownAddress_);
    searchField_->setText(display.searchText);
  }
  searchField_->setEnabled(display.searchEnabled);
  if (searchField_->placeholderText() != display.searchPlaceholder) {
    searchField_->setPlaceholderText(display.searchPlaceholder);
    // Wide enough for "Search in" and the location's name, so that the hint is read whole.
    const int width =
        std::min(lineEditWidthShowing(*searchField_, display.searchPlaceholder), kSearchFieldMostWidth);
    // A hint needing 181 pixels gives a minimum of 181, if the field's own minimum is no larger,
    // and a maximum of 240. One needing 600 is cut to 480, and both limits become 480, so the
    // layout cannot shrink the field below its hint.
    searchField_->setMinimumWidth(std::max(width, searchField_->minimumSizeHint().width()));
    searchField_->setMaximumWidth(std::max(width, kSearchFieldWidth));
  }
  onlineStatusTextField_->setText(display.onlineText);
  onlineStatusButton_->setVisible(display.onlineStatusButtonVisible);
  onlineStatusButton_->setEnabled(display.onlineStatusButtonEnabled);
  showBundleImage(*syncSpinningImageView_, display.syncSpinnerImage, kIndicatorSize,
                  display.syncSpinnerAnimating);
  showBundleImage(*backupSpinningImageView_, display.backupSpinnerImage, kIndicatorSize,
                  display.backupSpinnerAnimating);
  backupSpinningImageView_->setToolTip(display.backupStatusLabel);
  usedAmountTextField_->setText(display.usedAmountText);
  usedAmountIndicator_->setValue(int(display.usedAmountValue));

  fileTableView_->setColumnHidden(int(FileListModel::Column::Place), !display.placeColumnVisible);
  fileTableView_->setColumnHidden(int(FileListModel::Column::Size), display.sizeColumnHidden);
  fileTableView_->setColumnHidden(int(FileListModel::Column::Kind), display.kindColumnHidden);
  fileTableView_->setColumnHidden(int(FileListModel::Column::ModDate), display.modDateColumnHidden);
  // Double click is left out of the triggers because it opens the item; a name is edited with the
  // edit key or a click on an item already selected.
  fileTableView_->setEditTriggers(display.nameColumnEditable
                                      ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                                      : QAbstractItemView::NoEditTriggers);
  // Without a sort key the header keeps the indicator it has.
  if (display.sortKey) {
    // The indicator follows the sort commands too; the header's own clicks set it already.
    const QSignalBlocker quiet(fileTableView_->horizontalHeader());
    fileTableView_->horizontalHeader()->setSortIndicator(columnOfSortKey(*display.sortKey),
                                                         display.sortOrder);
  }
  const bool iconView = display.fileTab == CloudFileWinViewOptions::kIconViewTab;
  fileTabView_->setCurrentIndex(iconView ? kIconViewPage : kListViewPage);
  viewTypePopupButton_->setCurrentIndex(iconView ? kIconViewPage : kListViewPage);
  previewSubView_->setVisible(display.previewShown);
  imageBrowserView_->followNameField();
  previewSubView_->showDisplay(controller_->preview().pane().display());

  // A count, unlike a flag, needs no resetting by the view and tells a second request for the same
  // row from the first. Several requests made between two refreshes count as one, and the latest
  // row is used.
  if (display.nameEditRequestCount != nameEditRequestCount_) {
    // Stored before acting, so a refresh() set off from within the editing finds the counts equal
    // and does not start it again.
    nameEditRequestCount_ = display.nameEditRequestCount;
    // A negative row asks to cancel instead of to edit.
    if (display.nameEditRow < 0)
      fileTableView_->cancelOperation();
    else
      fileTableView_->startEdit(
          controller_->fileListModel().index(display.nameEditRow, int(FileListModel::Column::Name)));
  }

  // Comes last, so that the contents are up to date before the window's visibility or place in
  // front changes.
  presence_.follow(*this, display.visible, display.raiseCount);
}

void CloudFileWindowView::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Later show events, as after hiding or minimizing, leave the window where the user has put it.
  if (!cascaded_) {
    cascaded_ = true;
    cascade();
  }
}

// With a title bar 24 pixels high, a first window that the system put at (100, 80) stores (124,
// 104); the second moves there and stores (148, 128).
void CloudFileWindowView::cascade() {
  WinManager& windows = WinManager::sharedInstance();
  QPointF from = windows.cloudFileWinNextPoint();
  // QPointF(0, 0) is the null point, taken here as the sign that no position is stored yet.
  if (from.isNull())
    from = pos();
  else
    move(from.toPoint());
  const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  windows.setCloudFileWinNextPoint(from + QPointF(step, step));
}

QMenu* CloudFileWindowView::createPopupMenu() { return nullptr; }

void CloudFileWindowView::closeEvent(QCloseEvent* event) {
  // An accepted close deletes the view only after this handler returns. Until then controller_ is
  // the view's own reference, so the controller lives through windowWillClose() even if other
  // holders let go of it there.
  event->accept();
  controller_->windowWillClose();
}

}  // namespace kc
