// The scripted HTTP storage: set-up of the kcsmv client, the item and trash primitives,
// cancellation and the trash expiry. The transfers are in MorvaneTransfers.cpp.
#include "MorvaneStorage.h"

#include <algorithm>
#include <cstdlib>

#include "AppLog.h"
#include "Bundle.h"
#include "MorvaneEndpoint.h"
#include "MorvaneEntries.h"
#include "Server.h"
#include "StorageError.h"
#include "StringUtil.h"
#include "kcsmv_handles.h"

namespace kc {
namespace {

// One object is set up at a time.
std::mutex setUpMutex;

// "/a/b" gives "/a", but "/a" gives an empty text and not "/"; callers add the slash themselves
// or, as _mkdir does, put "/" in its place.
QString parentOf(const QString& path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf('/'))); }

QString lastComponentOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

}  // namespace

void MorvaneStorage::ClientClose::operator()(kcsmv_client* client) const { kcsmv_client_close(client); }

StorageBackend MorvaneStorage::backend() {
  return {[] { return std::make_shared<MorvaneStorage>(); }, {}, {}, StorageTraits{}};
}

MorvaneStorage::MorvaneStorage(int trashPageSize) : trashPageSize_(std::max(trashPageSize, 1)) {
  // Held through all of openClient, including kcsmv_client_get_fatal_error, which takes no client
  // and so cannot tell two set-ups apart.
  std::lock_guard lock(setUpMutex);
  setCancelFlag(false);
  openClient();
}

MorvaneStorage::~MorvaneStorage() = default;

// Opens the client on the bundled script folders, then configures it with the endpoint, key and
// certificate file. Either failure logs the account out and raises the alert, but the object still
// exists afterwards: client_ is empty after a failed open and set after a failed configure.
void MorvaneStorage::openClient() {
  const QString builtin = Bundle::mainBundle().resourcePath() + QStringLiteral("/builtin");
  client_.reset(kcsmv_client_open(qUtf8Printable(builtin + QStringLiteral("/kcsmv/lua")),
                                  qUtf8Printable(builtin + QStringLiteral("/lua/share/5.1")),
                                  qUtf8Printable(builtin + QStringLiteral("/lua/lib/5.1"))));
  if (!client_) {
    kcsmv_error_t fatal{};
    kcsmv_client_get_fatal_error(&fatal);
    Server::sharedInstance().logout();
    KC_LOG("", "Failed:kcsmv_client_open[type=%d,code=%d,reason=%s]", fatal.type, fatal.code, fatal.message);
    alertFatalError();
    return;
  }

  Server& server = Server::sharedInstance();
  const std::optional<MorvaneEndpoint> endpoint = chooseMorvaneEndpoint(server.serverInfo());
  // The configuration holds raw pointers, so these byte arrays are named variables that live until
  // kcsmv_client_configure returns; temporaries would leave the pointers dangling.
  const QByteArray host = endpoint ? endpoint->host.toUtf8() : QByteArray();
  const QByteArray scheme = endpoint ? endpoint->scheme.toUtf8() : QByteArray();
  const QByteArray authKey = server.morvaneAuthKey().toUtf8();
  const QByteArray caFile = (builtin + QStringLiteral("/certs/mv_ca.pem")).toUtf8();
  const kcsmv_ssl_settings_t ssl{1, caFile.constData(), nullptr};
  kcsmv_config_t config{};
  // Without a matching server entry, host, port and scheme keep the zeros of config{}, and the
  // configure call is still made.
  if (endpoint) {
    config.host = host.constData();
    config.port = endpoint->port;
    config.scheme = scheme.constData();
  }
  config.auth_key = authKey.constData();
  config.ssl = &ssl;
  if (kcsmv_client_configure(client_.get(), &config) <= 0) {
    server.logout();
    KC_LOG("", "Failed:kcsmv_client_configure");
    alertFatalError();
  }
}

QString MorvaneStorage::errorDomain() const { return StorageDomain::kMorvane; }

// Turns the client's last error into an Error. It has to be called before another library call can
// replace that last error. A cancelled call gets its own kind of error, so callers can tell it
// from a real failure.
Error MorvaneStorage::clientFailure(const char* function) {
  kcsmv_error_t failure{};
  kcsmv_client_get_last_error(client_.get(), &failure);
  // The library's message (the script's position and the service's words) goes to the log only;
  // the error describes the failure in words (StorageErrorText.h).
  KC_LOG("", "Failed:%s[type=%d][code=%d][reason=%s]", function, failure.type, failure.code, failure.message);
  if (failure.type == KCSMV_ERROR_CANCEL) return StorageError::cancelled(errorDomain());
  return StorageError::errorWithType(failure.type, failure.code, failure.message);
}

// For replies that did arrive but cannot be used: the client may have no error to report then, so
// the reason is given here.
void MorvaneStorage::failLocally(const QString& reason) {
  setError(Error{errorDomain(), StorageCode::kLocalFailure, reason});
}

// The common path of the single-request operations: it clears the previous error, checks the
// expiry, runs the call and records a failure. Afterwards error() describes this call alone, which
// exactThenComposed, markNameTaken and _remove depend on.
std::optional<QByteArray> MorvaneStorage::callForText(
    const char* function, const std::function<kcsmv_api_result*(kcsmv_client*)>& call) {
  setError(std::nullopt);
  checkExpiration();
  const kcsmv::Result result(call(client_.get()));
  if (!result || !result->ok) {
    setError(clientFailure(function));
    return std::nullopt;
  }
  // Copies the text, as the result that owns it is released on return.
  return QByteArray(kcsmv_api_result_get_string(result.get()));
}

// Nothing means a failed listing, with the error set; an empty list means there were no usable
// items. An item that entryOf rejects is left out without failing the rest.
std::optional<QList<CloudEntry>> MorvaneStorage::entriesOf(const char* listing,
                                                           const std::optional<QString>& folder) {
  const kcsmv::Fileinfo info(kcsmv_api_result_parse_fileinfo(listing));
  if (!kcsmv::reportsSuccess(info)) {
    KC_LOG("", "Failed:kcsmv_api_result_parse_fileinfo");
    failLocally(QStringLiteral("the listing does not parse or reports a failure"));
    return std::nullopt;
  }
  QList<CloudEntry> entries;
  for (int32_t i = 0; i < info->item_count; ++i)
    if (std::optional<CloudEntry> entry = MorvaneEntries::entryOf(info->items[i], folder))
      entries.append(*entry);
  return entries;
}

// A failure also gives an empty list, so callers must look at error() to tell it from an empty
// folder.
QList<CloudEntry> MorvaneStorage::_getList(const QString& path) {
  KC_LOG("", "[getList \"%s\"]", qUtf8Printable(path));
  const QByteArray folder = path.toUtf8();
  const std::optional<QByteArray> listing = callForText("kcsmv_client_api_get_list", [&](kcsmv_client* c) {
    return kcsmv_client_api_get_list(c, folder.constData());
  });
  if (!listing) return {};
  return entriesOf(listing->constData(), path).value_or(QList<CloudEntry>());
}

QList<CloudEntry> MorvaneStorage::_getTrashList() {
  KC_LOG("", "[getTrashList]");
  QList<CloudEntry> entries;
  for (const TrashItem& item : listTrash().value_or(QList<TrashItem>())) entries.append(withFormerPath(item));
  return entries;
}

QList<CloudEntry> MorvaneStorage::foldedTrashList() {
  KC_LOG("", "[getTrashList]");
  return foldThumbnails(listTrash().value_or(QList<TrashItem>()));
}

// The thumbnail record keeps its empty path: a trashed thumbnail is fetched by its reference.
CloudEntry MorvaneStorage::withFormerPath(const TrashItem& item) {
  CloudEntry entry = item.entry;
  entry.path = item.formerPath;
  return entry;
}

// Leaves thumbnails out as items of their own and hangs each one on the item whose former path it
// extends. A thumbnail whose item is not in the trash is therefore not shown at all.
QList<CloudEntry> MorvaneStorage::foldThumbnails(const QList<TrashItem>& trash) {
  QList<CloudEntry> items;
  for (const TrashItem& item : trash) {
    if (item.formerPath.endsWith(kThumbnailSuffix)) continue;
    CloudEntry entry = withFormerPath(item);
    const QString siblingPath = item.formerPath + kThumbnailSuffix;
    const TrashItem* sibling = nullptr;
    // The same path may have been trashed several times, so the thumbnail deleted closest in time
    // to the item is taken. With "<=" the last listed wins a tie: for an item deleted at 10:00:00,
    // thumbnails of 09:59:58 and 10:00:02 are equally near.
    for (const TrashItem& candidate : trash)
      if (candidate.formerPath == siblingPath &&
          (!sibling || std::abs(candidate.entry.delDate.secsTo(item.entry.delDate)) <=
                           std::abs(sibling->entry.delDate.secsTo(item.entry.delDate))))
        sibling = &candidate;
    if (sibling) entry.thumbnail = std::make_shared<const CloudEntry>(sibling->entry);
    items.append(entry);
  }
  return items;
}

std::optional<QString> MorvaneStorage::trashThumbnailOf(const QString& href) {
  const std::optional<QList<TrashItem>> trash = listTrash();
  setError(std::nullopt);  // without a listing the item is restored or shredded alone
  if (!trash) return std::nullopt;
  // The reference of a thumbnail itself is not found here, because the folding leaves thumbnails
  // out, and the result is then nothing.
  for (const CloudEntry& item : foldThumbnails(*trash))
    if (item.href == href) return item.thumbnail ? std::optional(item.thumbnail->href) : std::nullopt;
  return std::nullopt;
}

// Reads the whole trash page by page. As in entriesOf, nothing is a failure with the error set and
// an empty list is an empty trash. A failure on a later page discards the pages already read.
std::optional<QList<MorvaneStorage::TrashItem>> MorvaneStorage::listTrash() {
  setError(std::nullopt);
  checkExpiration();
  const kcsmv::TrashClient trash(kcsmv_client_api_open_trash_client(client_.get(), trashPageSize_));
  if (!trash) {
    setError(clientFailure("kcsmv_client_api_open_trash_client"));
    return std::nullopt;
  }
  QList<TrashItem> items;
  if (!kcsmv_trash_client_begin(trash.get())) {
    kcsmv_error_t failure{};
    kcsmv_client_get_last_error(client_.get(), &failure);
    if (failure.type == KCSMV_ERROR_NONE) return items;  // an empty trash
    setError(clientFailure("kcsmv_trash_client_begin"));
    return std::nullopt;
  }
  // progress starts out unfinished, so at least one page is read. Each ok page updates it and
  // moves the trash client on: 25 items in pages of 10 take three rounds. A failed page leaves it
  // unchanged, so the loop has to return there or it would go on asking.
  for (kcsmv_trash_progress_t progress{}; !progress.finished;) {
    checkExpiration();
    const kcsmv::Result page(kcsmv_trash_client_get_list(trash.get(), &progress));
    if (!page || !page->ok) {
      setError(clientFailure("kcsmv_client_api_trash_get_list"));
      return std::nullopt;
    }
    const kcsmv::Fileinfo info(kcsmv_api_result_parse_fileinfo(kcsmv_api_result_get_string(page.get())));
    if (!kcsmv::reportsSuccess(info)) {
      KC_LOG("", "Failed:kcsmv_api_result_parse_fileinfo");
      failLocally(QStringLiteral("the trash listing does not parse or reports a failure"));
      return std::nullopt;
    }
    // Without a folder entryOf makes no parent check and leaves the path empty; the former path is
    // kept beside the entry.
    for (int32_t i = 0; i < info->item_count; ++i)
      if (std::optional<CloudEntry> entry = MorvaneEntries::entryOf(info->items[i], std::nullopt))
        items.append({*entry, QString::fromUtf8(info->items[i].display_path)});
  }
  return items;
}

void MorvaneStorage::_mkdir(const QString& path, const QDateTime&) {
  KC_LOG("", "[mkdir \"%s\"]", qUtf8Printable(path));
  // Only the new name is put in form C. The parent exists already, so its spelling is tried as
  // given first.
  const QString made = newItemPath(path);
  // Declared outside the lambda, so that it holds the spelling last sent when the listing is
  // checked below.
  QByteArray folder;
  exactThenComposed({parentOf(made)}, [&](bool composed) {
    folder = spelled(composed, made).toUtf8();
    callForText("kcsmv_client_api_mkdir",
                [&](kcsmv_client* c) { return kcsmv_client_api_mkdir(c, folder.constData()); });
  });
  // A folder that exists already is success, as with the engine's storage; a file of that name
  // stays a refusal.
  const std::optional<Error> failure = error();
  if (!failure || !StorageError::isStorageError(*failure) || failure->code != kHttpConflict) return;
  // Listed as sent, the name compared in normal form C.
  const QString sent = QString::fromUtf8(folder);
  const QString name = sent.section(QLatin1Char('/'), -1);
  const QString parent = parentOf(sent);
  const QList<CloudEntry> siblings = _getList(parent.isEmpty() ? QStringLiteral("/") : parent);
  // A failed listing proves nothing, so error() is tested first and the conflict then stands.
  const bool isFolder =
      !error() && std::any_of(siblings.begin(), siblings.end(), [&name](const CloudEntry& entry) {
        return entry.isDirectory && entry.name.normalized(QString::NormalizationForm_C) ==
                                        name.normalized(QString::NormalizationForm_C);
      });
  setError(isFolder ? std::nullopt : failure);
}

bool MorvaneStorage::isMissing(const std::optional<Error>& error) {
  return error && StorageError::isStorageError(*error) && error->code == 404;
}

bool MorvaneStorage::isNotFound(const Error& error) const { return isMissing(error); }

QString MorvaneStorage::spelled(bool composed, const QString& path) {
  return composed ? path.normalized(QString::NormalizationForm_C) : path;
}

// "/a/b" keeps "/a" as spelled and composes "b"; a path without a slash, such as "b", becomes
// "/b".
QString MorvaneStorage::newItemPath(const QString& path) {
  return parentOf(path) + QLatin1Char('/') + lastComponentOf(path).normalized(QString::NormalizationForm_C);
}

// Runs the operation with the paths as given, and again in normal form C only if the first try
// ended in 404. An "e" followed by a combining acute accent is thus retried as the single
// character "é". The operation must report through error(), which after a second try holds the
// outcome of that try alone.
void MorvaneStorage::exactThenComposed(const QStringList& paths,
                                       const std::function<void(bool composed)>& operation) {
  operation(false);
  if (!isMissing(error())) return;
  // When each path is in form C already, the second try would send the same request, so the 404
  // stands.
  if (std::all_of(paths.begin(), paths.end(),
                  [](const QString& path) { return path == path.normalized(QString::NormalizationForm_C); }))
    return;
  operation(true);
}

void MorvaneStorage::_remove(const QString& path, bool shred) {
  exactThenComposed({path}, [&](bool composed) { deleteItem(spelled(composed, path), shred); });
  if (isMissing(error())) setError(std::nullopt);  // already gone
}

void MorvaneStorage::deleteItem(const QString& path, bool shred) {
  KC_LOG("", "[remove \"%s\"]", qUtf8Printable(path));
  const QByteArray item = path.toUtf8();
  callForText("kcsmv_client_api_delete",
              [&](kcsmv_client* c) { return kcsmv_client_api_delete(c, item.constData(), shred ? 1 : 0); });
}

// The new name is composed in both tries, while the parent follows the spelling of the try, so the
// item stays in its folder.
void MorvaneStorage::_rename(const QString& path, const QString& newName) {
  const QString name = newName.normalized(QString::NormalizationForm_C);
  exactThenComposed({path}, [&](bool composed) {
    const QString from = spelled(composed, path);
    const QString to = parentOf(from) + QLatin1Char('/') + name;
    KC_LOG("", "[rename \"%s\" to \"%s\"]", qUtf8Printable(from), qUtf8Printable(to));
    moveItem(from, to);
  });
}

void MorvaneStorage::_move(const QString& path, const QString& dstCloudParentPath) {
  // Both paths change spelling together, so a 404 for either one leads to the second try. The name
  // is taken from the source as spelled in that try.
  exactThenComposed({path, dstCloudParentPath}, [&](bool composed) {
    const QString from = spelled(composed, path);
    const QString to = Util::childPath(spelled(composed, dstCloudParentPath), lastComponentOf(from));
    KC_LOG("", "[move \"%s\" to \"%s\"]", qUtf8Printable(from), qUtf8Printable(to));
    moveItem(from, to);
  });
}

// Shared by rename and move, which differ only in how they build the destination.
void MorvaneStorage::moveItem(const QString& from, const QString& to) {
  const QByteArray source = from.toUtf8();
  const QByteArray destination = to.toUtf8();
  callForText("kcsmv_client_api_move", [&](kcsmv_client* c) {
    return kcsmv_client_api_move(c, source.constData(), destination.constData());
  });
  markNameTaken();
}

// path is the item's reference in the trash listing, not its former path; the second argument is
// not used.
void MorvaneStorage::_restore(const QString& path, std::optional<quint64>) {
  KC_LOG("", "[restore \"%s\"]", qUtf8Printable(path));
  const QByteArray href = path.toUtf8();
  callForText("kcsmv_client_api_trash_restore",
              [&](kcsmv_client* c) { return kcsmv_client_api_trash_restore(c, href.constData()); });
  markNameTaken();
}

// Turns a conflict into the "name taken" code and leaves success and other errors alone. _mkdir
// does not call it, since it tests for the conflict code itself.
void MorvaneStorage::markNameTaken() {
  std::optional<Error> failure = error();
  if (!failure || !StorageError::isStorageError(*failure) || failure->code != kHttpConflict) return;
  failure->code = StorageCode::kNameTaken;
  setError(failure);
}

void MorvaneStorage::_shred(const QString& path, std::optional<quint64>) {
  KC_LOG("", "[shred \"%s\"]", qUtf8Printable(path));
  const QByteArray href = path.toUtf8();
  callForText("kcsmv_client_api_trash_delete",
              [&](kcsmv_client* c) { return kcsmv_client_api_trash_delete(c, href.constData()); });
}

void MorvaneStorage::_shredAll() {
  KC_LOG("", "[shredAll]");
  // A single request with "/" as the reference; the trash is neither listed nor walked item by
  // item.
  callForText("kcsmv_client_api_trash_delete",
              [](kcsmv_client* c) { return kcsmv_client_api_trash_delete(c, "/"); });
}

// Failures return default figures with the error set, so error() has to be read before the figures
// are used.
StorageInfo MorvaneStorage::_getStorageInfo() {
  KC_LOG("", "[getStorageInfo]");
  const std::optional<QByteArray> text =
      callForText("kcsmv_client_api_get_storage_info",
                  [](kcsmv_client* c) { return kcsmv_client_api_get_storage_info(c); });
  if (!text) return {};
  const kcsmv::Storageinfo info(kcsmv_api_result_parse_storageinfo(text->constData()));
  if (!kcsmv::reportsSuccess(info)) {
    KC_LOG("", "Failed:kcsmv_api_result_parse_storageinfo");
    failLocally(QStringLiteral("the storage figures do not parse or report a failure"));
    return {};
  }
  return {info->max_size, info->use_size, info->real_size, info->trash_size};
}

bool MorvaneStorage::isGetTrashList() { return true; }

void MorvaneStorage::cancel() {
  // Makes testing and setting the flag one step, so of several simultaneous calls only one reaches
  // the library. Nothing here clears the flag, so further calls do nothing while it is set.
  std::lock_guard lock(cancelMutex_);
  if (cancelFlag()) return;
  setCancelFlag(true);
  KC_LOG("", "[cancel]");
  kcsmv_client_cancel_api(client_.get());
}

// Works on the unfolded list, so trashed thumbnails expire as items of their own.
void MorvaneStorage::trashExpirationDelete(double ageSeconds) {
  setError(std::nullopt);
  const QList<CloudEntry> trash = _getTrashList();
  if (error()) return;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Compared in milliseconds to keep fractions: 1.5 seconds become 1500.
  const qint64 ageMSecs = qint64(ageSeconds * 1000);
  std::optional<Error> firstFailure;
  for (const CloudEntry& entry : trash) {
    // An item without a valid deletion date is kept, and so is one exactly at the limit: with
    // 86400 seconds, an item goes only when more than 86400000 ms old.
    if (!entry.delDate.isValid() || entry.delDate.msecsTo(now) <= ageMSecs) continue;
    _shred(entry.href, std::nullopt);
    // Each _shred resets error(), so the first failure is saved here; the remaining items are
    // still tried.
    if (!firstFailure) firstFailure = error();
  }
  // Replaces the outcome of the last item by the first failure, or by success when there was none.
  setError(firstFailure);
}

// The item the upload moved aside is the newest trash item of that former path; of items deleted
// in the same second, the last listed.
void MorvaneStorage::restorePreviousVersion(const QString&) {
  // Takes the paths and empties the member in one step, so a second call restores nothing, even if
  // the listing below fails.
  const QStringList moved = std::exchange(movedToTrash_, {});
  if (moved.isEmpty()) return;
  const std::optional<QList<TrashItem>> trash = listTrash();
  if (!trash) {
    // listTrash sets the error before each return of nothing, so error() holds a value here.
    KC_LOG("", "Failed:Storage::restore:fileNumber:[%s]", qUtf8Printable(error()->description));
    return;
  }
  // All paths are looked up in the one listing read above. A path no longer in the trash is
  // skipped, and a failed restore is logged without stopping the others.
  for (const QString& path : moved) {
    const TrashItem* newest = nullptr;
    for (const TrashItem& item : *trash)
      if (item.formerPath == path && (!newest || item.entry.delDate >= newest->entry.delDate)) newest = &item;
    if (!newest) continue;
    _restore(newest->entry.href, std::nullopt);
    if (const std::optional<Error> failure = error())
      KC_LOG("", "Failed:Storage::restore:fileNumber:[%s]", qUtf8Printable(failure->description));
  }
}

}  // namespace kc
