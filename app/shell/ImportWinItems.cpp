// The import window's kind tabs: a device's items of one kind, the radio column, the order of the
// rows and the preview of an item's report page.
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <algorithm>

#include "AppLog.h"
#include "Bundle.h"
#include "FileManagerUtil.h"
#include "ImportKinds.h"
#include "ImportWinController.h"
#include "SettingsFolders.h"
#include "Storage.h"

namespace kc {
namespace {

const QString kReportPage = QStringLiteral("display.html");
// Far above the largest page an export writes (a mail summary of tens of thousands of messages);
// a larger one, which another device can put there, would fill the temporary folder and memory.
constexpr qint64 kMaxReportPageBytes = 64 << 20;

void logListingFailure(const Error& error) {
  KC_LOG("M-20000", "Failed:Storage::getList[%s]", qUtf8Printable(error.description));
}

// The row of the item with the path, or -1.
int rowOf(const QList<ImportItemRecord>& items, const QString& path) {
  if (path.isEmpty()) return -1;
  const auto it = std::find_if(items.begin(), items.end(),
                               [&](const ImportItemRecord& item) { return item.path == path; });
  return it == items.end() ? -1 : int(it - items.begin());
}

// The file's text when it is UTF-8 and no larger than a report page may be.
std::optional<QString> readReportPage(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxReportPageBytes) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(file.read(kMaxReportPageBytes));
  if (decoder.hasError() || file.error() != QFileDevice::NoError) return std::nullopt;
  return text;
}

}  // namespace

void ImportWinController::showRows(const QString& kindKey) {
  ImportKindTable& table = view_.display.tables[kindKey];
  table.rows.clear();
  for (const ImportItemRecord& item : itemLists_.value(kindKey))
    table.rows.append({item.date, item.kind, item.application, item.version});
}

void ImportWinController::fillKindTab(const QString& kindKey) {
  const ImportKind* kind = importKind(kindKey);
  const int deviceRow = view_.display.selectedDevice;
  if (!kind || deviceRow < 0) return;
  itemLists_[kindKey].clear();
  view_.display.tables[kindKey] = ImportKindTable();
  changed();

  const QString deviceID = deviceList_[deviceRow].deviceID;
  const QString folder = SettingsFolders::importFolder(deviceID) + u'/' + kind->folderName;
  const std::shared_ptr<Storage> storage = Storage::storage();
  // The backend makes no folder below a missing one: a device that never exported lacks the parents.
  for (const QString& path :
       {SettingsFolders::deviceFolder(deviceID), SettingsFolders::importFolder(deviceID), folder})
    if (!storage->error()) storage->mkdir(path, QDateTime());
  QList<CloudEntry> listing;
  if (!storage->error()) listing = storage->getList(folder);
  if (const std::optional<Error> error = storage->error()) {
    logListingFailure(*error);
    alert("errorDialogTitle", "downloadImportDataErrorMessage");
    return;
  }
  QList<ImportItemRecord> items = importItemRecords(listing);
  sortImportItems(items, ImportItemColumn::date, Qt::DescendingOrder);
  itemLists_[kindKey] = items;
  showRows(kindKey);
  if (items.isEmpty()) view_.display.page = Bundle::mainBundle().localizedString("noBackupMessageText");
  changed();
}

void ImportWinController::radioButtonAction(const QString& kindKey, int row) {
  if (!itemLists_.contains(kindKey) || row < 0 || row >= itemLists_[kindKey].size()) return;
  view_.display.tables[kindKey].radioIndex = row;
  changed();
}

void ImportWinController::sortDescriptorsDidChange(const QString& kindKey, ImportItemColumn column,
                                                   Qt::SortOrder order) {
  if (!itemLists_.contains(kindKey)) return;
  QList<ImportItemRecord>& items = itemLists_[kindKey];
  ImportKindTable& table = view_.display.tables[kindKey];
  // The selected and the chosen records stay so, wherever they move.
  const QString selected = items.value(table.selectedRow).path;
  const QString chosen = items.value(table.radioIndex).path;
  sortImportItems(items, column, order);
  table.sortColumn = column;
  table.sortOrder = order;
  table.selectedRow = rowOf(items, selected);
  table.radioIndex = rowOf(items, chosen);
  showRows(kindKey);
  changed();
}

void ImportWinController::tableViewSelectionDidChange(const QString& kindKey, int row) {
  if (!itemLists_.contains(kindKey)) return;
  const QList<ImportItemRecord> items = itemLists_.value(kindKey);
  const bool chosen = row >= 0 && row < items.size();
  view_.display.tables[kindKey].selectedRow = chosen ? row : -1;
  if (!chosen) {
    changed();
    return;
  }
  // Another item's page never stands for this one, even when this one has none.
  view_.display.page.clear();
  changed();
  preview(items[row]);
  changed();
}

void ImportWinController::preview(const ImportItemRecord& item) {
  const std::shared_ptr<Storage> storage = Storage::storage();
  const QList<CloudEntry> entries = storage->getList(item.path);
  if (const std::optional<Error> error = storage->error()) {
    logListingFailure(*error);
    alert("errorDialogTitle", "downloadImportDataErrorMessage");
    return;
  }
  const auto page = std::find_if(entries.begin(), entries.end(),
                                 [](const CloudEntry& entry) { return entry.name == kReportPage; });
  if (page == entries.end()) return;
  if (page->size > quint64(kMaxReportPageBytes)) {
    KC_LOG("M-20000", "Failed:display.html of %llu bytes", static_cast<unsigned long long>(page->size));
    alert("errorDialogTitle", "downloadImportDataErrorMessage");
    return;
  }

  const QString file = Util::temporaryFile();
  if (file.isEmpty()) {
    KC_LOG("M-20000", "Failed:temporaryFile");
    alert("errorDialogTitle", "downloadImportDataErrorMessage");
    return;
  }
  // Whatever the download left, the file goes on every path.
  const auto removeFile = qScopeGuard([&] {
    if (QFile::exists(file) && !QFile::remove(file))
      KC_LOG("", "Failed:NSFileManager::removeItemAtPath:error:[%s]", qUtf8Printable(file));
  });
  storage->downloadFromCloudPath(page->path, file, QDateTime(), page->size, false, {});
  if (const std::optional<Error> error = storage->error()) {
    KC_LOG("M-20000",
           "Failed:Storage::downloadFromCloudPath:toLocalPath:modDate:fileSize:isDirectory:callback:[%s]",
           qUtf8Printable(error->description));
    alert("errorDialogTitle", "downloadImportDataErrorMessage");
    return;
  }
  const std::optional<QString> text = readReportPage(file);
  if (!text) {
    KC_LOG("M-20000", "Failed:NSString::stringWithContentsOfFile:encoding:error:[%s]", qUtf8Printable(file));
    alert("errorDialogTitle", "downloadImportDataErrorMessage");
    return;
  }
  view_.display.page = *text;
}

}  // namespace kc
