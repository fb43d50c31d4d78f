/*
 * Builds the import window's controls and connects them to the controller in both directions. What
 * the user does in the outline, tables, headers, preview links and toolbar goes to the controller,
 * mostly as row numbers and kind keys. refresh() carries the controller's state back into the
 * controls, with signals blocked where setting a control would look like a user's choice. The
 * outline, the table rows and the preview page are rebuilt only when they differ from what is
 * shown.
 */
#include "ImportWindowView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Bundle.h"
#include "EscapeClosesWindow.h"
#include "ImportKinds.h"
#include "MessageBrowser.h"
#include "SvgIcon.h"

namespace kc {
namespace {

// The table's columns after the radio column, in the order of ImportItemColumn.
constexpr ImportItemColumn kColumns[] = {ImportItemColumn::date, ImportItemColumn::kind,
                                         ImportItemColumn::application, ImportItemColumn::version};
constexpr int kRadioColumn = 0;
constexpr int kInitTab = 0;
// An outline item's place: the device's row and the kind's row (-1 on a device's own item).
constexpr int kDeviceRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;

// Turns a data column into its table section: application is kColumns[2], so it sits in section 3.
// A column not in kColumns falls back to section 1, the date.
int headerColumn(ImportItemColumn column) {
  for (int i = 0; i < 4; ++i)
    if (kColumns[i] == column) return i + 1;
  return 1;
}

QStringList texts(const ImportItemRow& row) { return {row.date, row.kind, row.application, row.version}; }

// Reads back the texts the table shows, so that refreshTable() can compare them with the
// controller's rows; a cell without an item reads as empty.
QList<ImportItemRow> rowsOf(const QTableWidget& table) {
  QList<ImportItemRow> rows;
  for (int row = 0; row < table.rowCount(); ++row) {
    const auto text = [&](int column) {
      return table.item(row, column) ? table.item(row, column)->text() : QString();
    };
    rows.append({text(1), text(2), text(3), text(4)});
  }
  return rows;
}

// A kind's table on which Space, besides selecting the current row, presses its radio button:
// the keyboard's way to choose.
class ItemTable : public QTableWidget {
 public:
  ItemTable(std::function<void(int row)> choose, QWidget* parent)
      : QTableWidget(0, 5, parent), choose_(std::move(choose)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // The base class goes first, so that the selection has moved and been reported before the row
    // is chosen.
    QTableWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Space && currentRow() >= 0) choose_(currentRow());
  }

 private:
  const std::function<void(int row)> choose_;
};

}  // namespace

ImportWindowView::ImportWindowView(ImportWinController& controller, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      importAction_(new QAction(localized("importWindowImportButtonTitle"), this)),
      outline_(new QTreeWidget(this)),
      tabs_(new QStackedWidget(this)),
      preview_(new MessageBrowser(this)) {
  closeOnEscape(*this);
  setWindowTitle(localized("importWindowTitle"));

  auto* toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  importAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  toolbar->addAction(importAction_);

  outline_->setColumnCount(1);
  outline_->setHeaderLabels({localized("importWindowDeviceColumnTitle")});
  outline_->setSelectionMode(QAbstractItemView::SingleSelection);
  outline_->setIconSize(QSize(32, 32));
  outline_->setMinimumWidth(200);

  auto* initPage = new QWidget(tabs_);
  auto* initText = new QLabel(localized("importWindowInitMessage"), initPage);
  initText->setWordWrap(true);
  initText->setAlignment(Qt::AlignCenter);
  (new QVBoxLayout(initPage))->addWidget(initText);
  tabs_->insertWidget(kInitTab, initPage);
  for (const ImportKind& kind : importKindTable()) {
    const QString key = kind.key;
    auto* table = new ItemTable([this, key](int row) { controller_.radioButtonAction(key, row); }, tabs_);
    table->setHorizontalHeaderLabels(
        {QString(), localized("importWindowDateColumnTitle"), localized("importWindowKindColumnTitle"),
         localized("importWindowApplicationColumnTitle"), localized("importWindowVersionColumnTitle")});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsClickable(true);
    // The indicator only reports a wish to sort: sorting is not enabled on the table itself, so
    // the rows keep the controller's order and their numbers stay valid as its indices.
    header->setSortIndicatorShown(true);
    header->setSectionResizeMode(kRadioColumn, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    table->setColumnWidth(1, 160);
    auto* radios = new QButtonGroup(table);
    tabs_->addWidget(table);
    pages_.append({kind.key, table, radios});

    // idClicked comes from clicks only, not from setChecked(), so refreshTable() can set the
    // buttons without a signal blocker on the group.
    connect(radios, &QButtonGroup::idClicked, this,
            [this, key](int row) { controller_.radioButtonAction(key, row); });
    connect(table, &QTableWidget::itemSelectionChanged, this, [this, key, table] {
      // -1 tells the controller that no row is selected; with single selection of whole rows the
      // first range is enough.
      const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
      controller_.tableViewSelectionDidChange(key, ranges.isEmpty() ? -1 : ranges.first().topRow());
    });
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this, key](int column, Qt::SortOrder order) {
      // Section 3 maps to kColumns[2], the application. For section 0, Qt has already moved the
      // indicator there, and refresh() puts it back on the column in force.
      if (column > kRadioColumn && column <= 4)
        controller_.sortDescriptorsDidChange(key, kColumns[column - 1], order);
      else
        refresh();  // the radio column does not sort
    });
  }

  // The preview is a pane of the window, drawn as one.
  preview_->setFrameShape(QFrame::StyledPanel);
  preview_->viewport()->setAutoFillBackground(true);
  preview_->setMinimumHeight(160);

  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(tabs_);
  right->addWidget(preview_);
  right->setSizes({220, 320});
  auto* panes = new QSplitter(Qt::Horizontal, this);
  panes->addWidget(outline_);
  panes->addWidget(right);
  panes->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolbar);
  layout->addWidget(panes, 1);
  resize(820, 560);

  // The keyboard goes from the outline to the table shown, then to the preview.
  QWidget* previous = outline_;
  for (const KindPage& page : pages_) {
    // Each call links only one pair, so the chain is built front to back; tables on hidden pages
    // are passed over by Tab.
    setTabOrder(previous, page.table);
    previous = page.table;
  }
  setTabOrder(previous, preview_);

  connect(importAction_, &QAction::triggered, this, [this] { controller_.importButtonAction(); });
  connect(outline_, &QTreeWidget::itemSelectionChanged, this, [this] { outlineSelectionChanged(); });
  connect(preview_, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& url) { controller_.linkClicked(url); });
  // The guarded pointer makes an update that arrives after the window is gone do nothing.
  controller_.setViewUpdate([view = QPointer<ImportWindowView>(this)] {
    if (view) view->refresh();
  });
  refresh();
}

// The callback must not outlive the window, and the controller, held by reference, must outlive
// it.
ImportWindowView::~ImportWindowView() { controller_.setViewUpdate({}); }

QTableWidget* ImportWindowView::table(const QString& kindKey) const {
  for (const KindPage& page : pages_)
    if (page.key == kindKey) return page.table;
  return nullptr;
}

QButtonGroup* ImportWindowView::radioGroup(const QString& kindKey) const {
  for (const KindPage& page : pages_)
    if (page.key == kindKey) return page.radios;
  return nullptr;
}

QString ImportWindowView::shownTab() const {
  for (const KindPage& page : pages_)
    if (tabs_->currentWidget() == page.table) return page.key;
  return QStringLiteral("init");
}

// Device and kind rows come from the item's roles: (1, -1) for the second device itself, (1, 0)
// for its first kind, and (-1, -1) when nothing is selected.
void ImportWindowView::outlineSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = outline_->selectedItems();
  if (selected.isEmpty()) return controller_.outlineViewSelectionDidChange(-1, -1);
  controller_.outlineViewSelectionDidChange(selected.first()->data(0, kDeviceRole).toInt(),
                                            selected.first()->data(0, kKindRole).toInt());
}

void ImportWindowView::refreshOutline() {
  const ImportWinDisplay& display = controller_.display();
  // clear() and setCurrentItem() below would otherwise emit itemSelectionChanged and replace the
  // controller's selection with a passing one.
  const QSignalBlocker blocker(outline_);
  // Rebuilding only on a change keeps the devices the user has expanded, since clear() drops the
  // items along with their expansion.
  if (shownDevices_ != display.devices) {
    shownDevices_ = display.devices;
    outline_->clear();
    for (int row = 0; row < display.devices.size(); ++row) {
      const ImportDeviceNode& device = display.devices[row];
      auto* item = new QTreeWidgetItem(outline_, {device.name});
      item->setData(0, kDeviceRole, row);
      item->setData(0, kKindRole, -1);
      if (!device.iconName.isEmpty()) item->setIcon(0, bundleSvgIcon(device.iconName));
      for (int kind = 0; kind < device.kindNames.size(); ++kind) {
        auto* child = new QTreeWidgetItem(item, {device.kindNames[kind]});
        child->setData(0, kDeviceRole, row);
        child->setData(0, kKindRole, kind);
      }
    }
  }
  QTreeWidgetItem* selected = nullptr;
  // Out-of-range rows give null from topLevelItem() and child(), so a selected device of -1 or a
  // row past the end leads to the branch that clears the selection.
  if (QTreeWidgetItem* device = outline_->topLevelItem(display.selectedDevice))
    selected = display.selectedKind < 0 ? device : device->child(display.selectedKind);
  if (selected) {
    outline_->setCurrentItem(selected);
  } else {
    outline_->clearSelection();
    outline_->setCurrentItem(nullptr);
  }
  outline_->setEnabled(display.outlineEnabled);
}

void ImportWindowView::refreshTable(const KindPage& page, const ImportKindTable& shown) {
  QTableWidget& table = *page.table;
  const QSignalBlocker blocker(table);
  if (rowsOf(table) != shown.rows) {
    // buttons() returns a copy, so the group can shrink during the loop. The old buttons must
    // leave before new ones take the ids 0, 1 and so on, because those ids are the row numbers
    // sent to the controller.
    for (QAbstractButton* button : page.radios->buttons()) page.radios->removeButton(button);
    table.setRowCount(0);
    table.setRowCount(int(shown.rows.size()));
    for (int row = 0; row < shown.rows.size(); ++row) {
      auto* radio = new QRadioButton(&table);
      page.radios->addButton(radio, row);
      table.setCellWidget(row, kRadioColumn, radio);
      const QStringList cells = texts(shown.rows[row]);
      for (int column = 0; column < cells.size(); ++column)
        table.setItem(row, column + 1, new QTableWidgetItem(cells[column]));
    }
  }
  // An exclusive group keeps one button on: it lets go while all go off.
  page.radios->setExclusive(false);
  // A radioIndex that matches no row leaves all buttons off.
  for (QAbstractButton* button : page.radios->buttons())
    button->setChecked(page.radios->id(button) == shown.radioIndex);
  page.radios->setExclusive(true);
  if (shown.selectedRow < 0)
    table.clearSelection();
  else
    table.selectRow(shown.selectedRow);
  // The header is an object of its own, so the table's blocker does not cover it; without this
  // one, sortIndicatorChanged would call the controller back.
  const QSignalBlocker headerBlocker(table.horizontalHeader());
  table.horizontalHeader()->setSortIndicator(headerColumn(shown.sortColumn), shown.sortOrder);
}

void ImportWindowView::refresh() {
  const ImportWinController::View& state = controller_.view();
  const ImportWinDisplay& display = state.display;
  refreshOutline();
  // The init page stays chosen unless display.tab names a kind.
  QWidget* shownTab = tabs_->widget(kInitTab);
  for (const KindPage& page : pages_) {
    refreshTable(page, display.tables.value(page.key));
    if (page.key == display.tab) shownTab = page.table;
  }
  tabs_->setCurrentWidget(shownTab);
  // setHtml() resets the scroll position, so an unchanged page is left alone.
  if (display.page != shownPage_) {
    shownPage_ = display.page;
    preview_->setHtml(shownPage_);
  }
  importAction_->setEnabled(display.importEnabled);
  presence_.follow(*this, state.visible, state.raiseCount);
}

void ImportWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  // Without this call the controller's visible state would still say that the window is shown.
  controller_.windowWillClose();
}

}  // namespace kc
