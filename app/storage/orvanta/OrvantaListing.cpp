// Path resolution and the two listings of the engine's storage backend.
#include <memory>

#include "AppLog.h"
#include "OrvantaCall.h"
#include "OrvantaEntry.h"
#include "OrvantaPath.h"
#include "OrvantaStorage.h"
#include "Server.h"
#include "StorageError.h"
#include "StringUtil.h"
#include "VentrixAPI.h"

namespace kc {
namespace {

// Shares its value with the code for a full account, so the code alone does not tell a missing
// path from a lack of room. parentFolderForInsert replaces it with kNoParentFolder.
constexpr int kNotFound = StorageCode::kStorageOver;
constexpr int kNoParentFolder = -1;
constexpr int kFolderType = 1;

const OrvantaCallRule kResolveSelect{"API_FileSelect", {}, {}, true, "Failed:", ":"};
const OrvantaCallRule kListSelect{"API_FileSelect"};
const OrvantaCallRule kTrashSelect{"API_RecycleBinSelect"};

Error notFound(const QString& path) {
  return Error{StorageDomain::kOrvanta, kNotFound, QStringLiteral("No item at \"%1\".").arg(path)};
}

// One page of a folder: its first entries after `continuation` (all of them when empty).
OrvantaCall::Outcome selectPage(OrvantaStorage& storage, const OrvantaCallRule& rule, const QString& fields,
                                quint64 folder, const QString& continuation, API_PKT_FILSEL_RES_DATA& page) {
  // The lambda passes only a pointer into this text, so it is held in a local that lives until the
  // call has returned.
  const std::u16string next = continuation.toStdU16String();
  return OrvantaCall::run(storage, rule, fields, [&](const char* snack, const char* auth) {
    return API_FileSelect(snack, auth, folder, OrvantaStorage::kPageLimit, next.c_str(), &page);
  });
}

// The entry of one folder that has the name: the first that matches exactly, else the first that
// matches in normal form C, else none; or the error of a page that could not be had.
struct FolderMatch {
  std::optional<Error> error;
  // Empty without an error means that the whole folder was searched and nothing matched.
  std::optional<quint64> number;
  QString name;  // as the folder spells it
  bool isFolder = false;
};

// An exact match ends the search at once. A match in normal form C is only remembered, since an
// exact one may still follow, even on a later page: with both spellings of a name in the folder,
// each finds its own entry whatever their order.
FolderMatch findInFolder(OrvantaStorage& storage, quint64 folder, const QString& name) {
  const QString composed = Util::normalizationFormC(name);
  FolderMatch composedMatch;
  auto page = std::make_unique<API_PKT_FILSEL_RES_DATA>();
  QString continuation;
  for (;;) {
    // The signed fields are joined without separators and built anew for each page, because the
    // continuation is part of them. Folder 12 with a limit of 50 gives "1250" for the first page
    // and "1250" plus the last name for the next.
    const QString fields =
        QString::number(folder) + QString::number(OrvantaStorage::kPageLimit) + continuation;
    const OrvantaCall::Outcome outcome =
        selectPage(storage, kResolveSelect, fields, folder, continuation, *page);
    // A match remembered so far is dropped here, because the unread pages might have held an exact
    // one.
    if (outcome.error) return {outcome.error, std::nullopt, QString()};
    for (int i = 0; i < page->count; ++i) {
      const UDM_FILEINFO_ITEM_NEW& item = page->item[i];
      const QString entryName = OrvantaEntry::wideTextAt(&item, offsetof(UDM_FILEINFO_ITEM_NEW, name));
      const bool isFolder = item.type == kFolderType;
      if (entryName == name) return {std::nullopt, item.usr_fileno, entryName, isFolder};
      if (!composedMatch.number && Util::normalizationFormC(entryName) == composed)
        composedMatch = {std::nullopt, item.usr_fileno, entryName, isFolder};
    }
    // An empty page ends the search even if it announces more, as it has no last entry to continue
    // from and the index below would be -1.
    if (page->more != 1 || page->count == 0) return composedMatch;
    continuation =
        OrvantaEntry::wideTextAt(&page->item[page->count - 1], offsetof(UDM_FILEINFO_ITEM_NEW, name));
  }
}

}  // namespace

// Walks down from the account's root, one folder search per name. The outputs may be null and are
// written only on success. Each failure sets the error, but success does not clear an older one,
// so callers reset it first.
std::optional<quint64> OrvantaStorage::fileNumberFromPath(const QString& path, QString* resolvedPath,
                                                          bool* isFolder) {
  const QStringList components = OrvantaPath::pathComponents(path);
  // Refuses an empty path and a single name without a leading slash. A relative path of several
  // names passes and is taken from the root, so "Docs/sub" finds the same item as "/Docs/sub".
  if (components.isEmpty() || (components.size() == 1 && components.first() != QLatin1String("/"))) {
    setError(notFound(path));
    return std::nullopt;
  }
  quint64 current = Server::sharedInstance().orvantaRoot_p_no();
  QString resolved = QStringLiteral("/");
  bool currentIsFolder = true;
  for (const QString& component : components) {
    // The root and a trailing slash both appear as "/" and need no search, so the path "/"
    // resolves without a request.
    if (component == QLatin1String("/")) continue;
    const FolderMatch match = findInFolder(*this, current, component);
    if (!match.number) {
      setError(match.error ? match.error : notFound(path));
      return std::nullopt;
    }
    current = *match.number;
    currentIsFolder = match.isFolder;
    // Collects the names as the folders spell them, so a path typed in decomposed form comes out
    // as it is stored.
    resolved = OrvantaPath::join(resolved, match.name);
  }
  if (resolvedPath) *resolvedPath = resolved;
  if (isFolder) *isFolder = currentIsFolder;
  return current;
}

// The log line may dereference error() because fileNumberFromPath sets it wherever it returns no
// number.
std::optional<quint64> OrvantaStorage::resolveForOperation(const QString& path, QString* resolvedPath) {
  const std::optional<quint64> number = fileNumberFromPath(path, resolvedPath);
  if (!number)
    KC_LOG("", "Failed:OrvantaStorage::fileNumberWithPath:[%s]", qUtf8Printable(error()->description));
  return number;
}

std::optional<quint64> OrvantaStorage::parentFolderForInsert(const QString& parent) {
  const std::optional<quint64> number = resolveForOperation(parent);
  // Only the not-found code is replaced; other errors, such as a lost connection, reach the caller
  // as they are.
  if (!number && error()->code == kNotFound)
    setError(
        Error{StorageDomain::kOrvanta, kNoParentFolder, QStringLiteral("No folder at \"%1\".").arg(parent)});
  return number;
}

// When a later page fails, the entries read so far are returned together with the error, so a
// caller must check error() before taking the list as complete. Each item becomes an entry of its
// own here, "$thumb" files included.
QList<CloudEntry> OrvantaStorage::_getList(const QString& path) {
  QList<CloudEntry> entries;
  KC_LOG("", "[getList \"%s\"]", qUtf8Printable(path));
  setError(std::nullopt);
  const std::optional<quint64> folder = resolveForOperation(path);
  if (!folder) return entries;
  // The engine ignores this signature; its fields leave the continuation out.
  const QString fields = QString::number(qint64(*folder)) + QString::number(kPageLimit);
  auto page = std::make_unique<API_PKT_FILSEL_RES_DATA>();
  QString continuation;
  for (;;) {
    const OrvantaCall::Outcome outcome = selectPage(*this, kListSelect, fields, *folder, continuation, *page);
    if (outcome.error) {
      setError(outcome.error);
      return entries;
    }
    for (int i = 0; i < page->count; ++i) {
      entries.append(OrvantaEntry::fromFolderEntry(page->item[i], path));
      // After the loop this holds the name of the page's last entry, from which the next request
      // goes on.
      continuation = entries.last().name;
    }
    if (page->more != 1 || page->count == 0) return entries;
  }
}

// Fetches the whole trash just to learn whether that works. The result is dropped, and the error
// left behind is that of this fetch.
bool OrvantaStorage::isGetTrashList() {
  _getTrashList();
  return !error();
}

// Works like _getList, partial result on failure included, but pages continue from a file number,
// starting at 0, because names in the trash need not be unique.
QList<CloudEntry> OrvantaStorage::_getTrashList() {
  QList<CloudEntry> entries;
  KC_LOG("", "[getTrashList]");
  setError(std::nullopt);
  auto page = std::make_unique<API_PKT_RCLSEL_RES_DATA>();
  quint64 continuation = 0;
  for (;;) {
    const QString fields = QString::number(kPageLimit) + QString::number(continuation);
    const OrvantaCall::Outcome outcome =
        OrvantaCall::run(*this, kTrashSelect, fields, [&](const char* snack, const char* auth) {
          return API_RecycleBinSelect(snack, auth, kPageLimit, continuation, page.get());
        });
    if (outcome.error) {
      setError(outcome.error);
      return entries;
    }
    for (int i = 0; i < page->count; ++i) {
      entries.append(OrvantaEntry::fromTrashEntry(page->item[i]));
      // Relies on fromTrashEntry giving each entry a file number.
      continuation = *entries.last().fileNumber;
    }
    if (page->more != 1 || page->count == 0) return entries;
  }
}

}  // namespace kc
