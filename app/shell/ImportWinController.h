// The settings import window's model: the account's devices with the kinds each offers, the items
// a device exported of one kind, the preview of an item's report page, and the request handed to
// an import run. The widget view only reads view(); tests drive it without one.
//
// Opening: the status menu brings the window to the front (showWindow) and turns its device outline
// off and on (setViewCtrl) while it looks for something to import. Each opening after a close
// lists the devices again (windowDidBecomeMain while reloadFlag is set; it clears at once): the
// account's devices in the server's order, each with the kinds of ImportKinds (its "os" and the
// base settings decide), its icon by "os" (none for an unknown one). A device whose identifier
// cannot name a folder is left out with a log line. A refused query logs M-20000, shows
// "errorDialogTitle" / "downloadImportDataErrorMessage" / "ok" and keeps the list as it was until
// the next close. Closing empties the preview and forgets the outline's selection, the page shown
// and every kind's items with their choice (the page is "init" again), but keeps the device list:
// a refused query at the next opening, perhaps on another account after a new login, must not
// bring back a choice that Import would act on.
//
// Choosing in the outline empties the preview and shows the page "init"; a kind shows its own
// page, which is filled again: the list emptied and its radio index -1, then with one storage
// object the device's folder, its import folder and the kind's folder made where missing (an
// existing folder is no error) and the kind's folder listed. A failure logs M-20000 and shows
// "downloadImportDataErrorMessage". The items (ImportItemRecord: a malformed name is skipped) are
// sorted newest first; none shows "noBackupMessageText" as the page.
//
// Each kind's table: the radio column chooses the item to import (the radio index alone); the
// row selection only previews. Re-sorting by a column keeps the selected record selected and the
// chosen one chosen. Previewing a row empties the page, lists the item's folder and, when it holds
// a "display.html" of at most 64 MiB, downloads it to a fresh temporary file, reads it as UTF-8
// and shows it; the file is removed on every path. A failure logs M-20000 and shows
// "downloadImportDataErrorMessage", as does a larger page (another device could put one there to
// fill the disk and memory); an item without the page shows nothing and no error.
//
// The page comes from another device: the view runs no script and loads nothing it names; a
// clicked link goes to linkClicked(), which hands only an http or https address with a host to the
// link opener (the desktop's browser) and follows nothing itself.
//
// The import button is enabled while the page shown is a kind's and that kind's radio index is
// not -1; it hands an ImportRequest for the chosen record to the import action given with
// setImportAction() (without one the button does nothing).
//
// Thread safety: main thread only. The device query, the listings and the preview's download run
// on the main thread, as the window's actions.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "ImportItemRecord.h"
#include "ImportRequest.h"
#include "ImportWindow.h"
#include "Properties.h"

namespace kc {

struct ImportDeviceNode {
  QString name;
  QString iconName;  // empty: no icon
  QStringList kindNames;

  bool operator==(const ImportDeviceNode&) const = default;
};

struct ImportItemRow {
  QString date;
  QString kind;
  QString application;
  QString version;

  bool operator==(const ImportItemRow&) const = default;
};

struct ImportKindTable {
  QList<ImportItemRow> rows;
  int radioIndex = -1;
  int selectedRow = -1;
  ImportItemColumn sortColumn = ImportItemColumn::date;
  Qt::SortOrder sortOrder = Qt::DescendingOrder;

  bool operator==(const ImportKindTable&) const = default;
};

struct ImportWinDisplay {
  QList<ImportDeviceNode> devices;
  // The outline's selection: a device's row, and the row of one of its kinds or -1.
  int selectedDevice = -1;
  int selectedKind = -1;
  bool outlineEnabled = true;
  // "init" or a kind's tab identifier.
  QString tab = QStringLiteral("init");
  // One table per kind, under its tab identifier.
  QMap<QString, ImportKindTable> tables;
  // The preview's HTML; empty: nothing.
  QString page;
  bool importEnabled = false;

  bool operator==(const ImportWinDisplay&) const = default;
};

struct ImportDevice {
  QString deviceID;
  QString deviceName;
  QString os;
  QList<Properties::Item> children;

  bool operator==(const ImportDevice&) const = default;
};

class ImportWinController : public ImportWindow {
 public:
  // Opens the address in the desktop's browser; false when it could not.
  using LinkOpener = std::function<bool(const QUrl&)>;
  static LinkOpener desktopLinkOpener();
  // Whether a link of a preview goes to the browser: http or https with a host.
  static bool isBrowserLink(const QUrl& url);

  struct View {
    ImportWinDisplay display;
    bool visible = false;
    // Grows by one at each request to bring the window forward.
    quint64 raiseCount = 0;
  };

  explicit ImportWinController(LinkOpener openLink = desktopLinkOpener());
  ~ImportWinController() override;
  ImportWinController(const ImportWinController&) = delete;
  ImportWinController& operator=(const ImportWinController&) = delete;

  void setImportAction(std::function<void(const ImportRequest&)> action);
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update);
  const View& view() const { return view_; }
  const ImportWinDisplay& display() const { return view_.display; }

  // The window's state.
  bool reloadFlag() const { return reloadFlag_; }
  const QList<ImportDevice>& deviceList() const { return deviceList_; }
  // The items of a kind (tab identifier) in the table's order, and the row chosen among them.
  QList<ImportItemRecord> itemList(const QString& kindKey) const { return itemLists_.value(kindKey); }
  int radioIndex(const QString& kindKey) const { return view_.display.tables.value(kindKey).radioIndex; }

  // Opening and closing (ImportWindow).
  void showWindow() override;
  // 0 turns the device outline off, anything else on.
  void setViewCtrl(int state) override;
  void closeWindow() override;
  void windowDidBecomeMain();
  void windowWillClose();

  // The user's choices. A row out of range counts as none.
  void outlineViewSelectionDidChange(int deviceRow, int kindRow);
  void radioButtonAction(const QString& kindKey, int row);
  void tableViewSelectionDidChange(const QString& kindKey, int row);
  void sortDescriptorsDidChange(const QString& kindKey, ImportItemColumn column, Qt::SortOrder order);
  void linkClicked(const QUrl& url);

  // The request for the current kind's chosen item; nullopt while the button is off.
  std::optional<ImportRequest> importRequest() const;
  void importButtonAction();

 private:
  void changed();
  // Shows the alert after the view has caught up.
  void alert(const QString& titleKey, const QString& messageKey);
  void fillKindTab(const QString& kindKey);
  void showRows(const QString& kindKey);
  // The preview of the item, or nothing (an alert shown where it failed).
  void preview(const ImportItemRecord& item);

  const LinkOpener openLink_;
  std::function<void(const ImportRequest&)> importAction_;
  std::function<void()> update_;
  View view_;
  bool reloadFlag_ = true;
  QList<ImportDevice> deviceList_;
  QMap<QString, QList<ImportItemRecord>> itemLists_;
};

}  // namespace kc
