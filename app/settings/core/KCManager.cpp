/*
 * Holds the settings module's shared knowledge: the root folders, the tables of setting types, the
 * paths of other programs' preference files, and helpers for backup names, JSON and property
 * lists. The static functions reach the folders through one shared manager, made on first use from
 * the system's roots or from those given to resetSharedManager(). The path table is built once per
 * manager, so a reset also leads to a fresh table. The type tables and titles do not depend on the
 * roots and are kept for the whole process.
 */
#include "core/KCManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSysInfo>

#include "AppLog.h"
#include "Bundle.h"
#include "Paths.h"
#include "Plist.h"
#include "core/ChromeInstallations.h"
#include "core/KCConstants.h"
#include "core/KCDateExtensions.h"
#include "core/KCError.h"
#include "core/MozillaProfiles.h"

namespace kc {
namespace {

// One setting type: its key in settingTypeDictionary() and the key of its localized title.
struct TypeRow {
  const char* folderKey;
  const char* titleKey;
};

// The row index is the type's number, which the type lists below and the title lookup rely on.
// Inserting or moving a row would renumber the types after it.
constexpr TypeRow kSettingTypes[kKCSettingTypeCount] = {
    {"contact_addressbook", "KCSettingTypeAddressbook"},
    {"browser", "KCSettingTypeBrowser"},
    {"browser_bookmark", "KCSettingTypeBrowserBookmark"},
    {"browser_cookie", "KCSettingTypeBrowserCookie"},
    {"browser_history", "KCSettingTypeBrowserHistory"},
    {"mail", "KCSettingTypeMail"},
    {"mail_account", "KCSettingTypeMailAccount"},
    {"mail_summary", "KCSettingTypeMailSummary"},
    {"network_wifi", "KCSettingTypeNetworkWiFi"},
    {"network_pppoe", "KCSettingTypeNetworkPPPoE"},
    {"system_application", "KCSettingTypeSystemApplication"},
    {"desktop", "KCSettingTypeDesktop"},
    {"itunes", "KCSettingTypeiTunes"},
    {"itunes_backup", "KCSettingTypeiTunesBackup"},
    {"itunes_playlist", "KCSettingTypeiTunesPlaylist"},
};

constexpr const char* kResultTitleKeys[] = {"KCResultTypeNone", "KCResultTypeSuccess", "KCResultTypeFailure"};

// Guards both holder and holderRoots; a manager's path table is guarded by its own once flag
// instead.
std::mutex holderMutex;
std::unique_ptr<KCManager> holder;
std::optional<KCManager::Roots> holderRoots;

// Joins the components and resolves each against the disk without regard to case.
QString join(const QString& base, const QStringList& components) {
  // An empty base means the folder is unknown. Without this test a missing Firefox profile would
  // give "/prefs.js", a path at the root of the disk.
  if (base.isEmpty()) return QStringLiteral("");
  return Paths::resolveCaseInsensitive(QDir::cleanPath(base + u'/' + components.join(u'/')));
}

QString jstNow() { return KCExtensions::yyyyMMddHHmmssString(QDateTime::currentDateTimeUtc()); }

}  // namespace

KCManager::Roots KCManager::Roots::system() {
  Roots roots;
  roots.home = Paths::homeDirectory();
  roots.userLibrary = QDir(roots.home).filePath(QStringLiteral("Library"));
  roots.localLibrary = QStringLiteral("/Library");
  roots.documents = Paths::userFolder(Paths::UserFolder::Documents);
  roots.applications = QStringLiteral("/Applications");
  roots.chrome = QDir(Paths::configDirectory()).filePath(QStringLiteral("google-chrome"));
  roots.chromium = QDir(Paths::configDirectory()).filePath(QStringLiteral("chromium"));
  roots.firefox = QDir(roots.home).filePath(QStringLiteral(".mozilla/firefox"));
  roots.firefoxConfig = QDir(Paths::configDirectory()).filePath(QStringLiteral("mozilla/firefox"));
  roots.thunderbird = QDir(roots.home).filePath(QStringLiteral(".thunderbird"));
  return roots;
}

KCManager& KCManager::sharedManager() {
  std::lock_guard lock(holderMutex);
  // Roots given to a reset win over the system's; value_or() works out Roots::system() in either
  // case.
  if (!holder) holder = std::make_unique<KCManager>(holderRoots.value_or(Roots::system()));
  return *holder;
}

void KCManager::resetSharedManager(std::optional<Roots> roots) {
  // Declared before the lock so that it is destroyed after it: the old manager is then torn down
  // with the mutex already released.
  std::unique_ptr<KCManager> dropped;
  std::lock_guard lock(holderMutex);
  dropped = std::move(holder);
  holderRoots = std::move(roots);
}

KCManager::KCManager(Roots roots) : roots_(std::move(roots)) {}

// The reference points into the shared manager, so it must not be kept across a call of
// resetSharedManager().
const KCManager::Roots& KCManager::roots() { return sharedManager().roots_; }
QString KCManager::userLibraryPath() { return roots().userLibrary; }
QString KCManager::localLibraryPath() { return roots().localLibrary; }
QString KCManager::defaultBasePath() {
  // Without a documents folder the result is empty rather than a path relative to the working
  // directory.
  if (roots().documents.isEmpty()) return QStringLiteral("");
  return QDir(roots().documents).filePath(QStringLiteral("KestrumCloud/Setting"));
}
// Follows a ChromeInstallations::Selection on the calling thread, so the same call can give
// Chromium's folder inside such a scope.
QString KCManager::chromePreferencesPath() { return ChromeInstallations::current().folder; }

QString KCManager::stringForSettingType(KCSettingType type) {
  // The type indexes the title list directly, so a number outside the table gives a null string.
  // The titles are localized once, at the first valid call.
  if (type < 0 || type >= kKCSettingTypeCount) return {};
  static const QList<QString> titles = [] {
    QList<QString> list;
    for (const TypeRow& row : kSettingTypes)
      list << Bundle::mainBundle().localizedString(QString::fromLatin1(row.titleKey));
    return list;
  }();
  return titles[type];
}

const QMap<int, QString>& KCManager::settingTypeDictionary() {
  static const QMap<int, QString> table = [] {
    QMap<int, QString> map;
    for (int type = 0; type < kKCSettingTypeCount; ++type)
      map.insert(type, QString::fromLatin1(kSettingTypes[type].folderKey));
    return map;
  }();
  return table;
}

// Inverts settingTypeDictionary(), so both directions come from the same rows. The folder keys
// must stay distinct: with a duplicate, the later type would replace the earlier one.
const QMap<QString, int>& KCManager::reversedSettingTypeDictionary() {
  static const QMap<QString, int> table = [] {
    QMap<QString, int> map;
    for (auto it = settingTypeDictionary().cbegin(); it != settingTypeDictionary().cend(); ++it)
      map.insert(it.value(), it.key());
    return map;
  }();
  return table;
}

// Together with backupSettingTypes() this covers the 15 types, each in exactly one of the two
// lists. The order is not purely numeric, as 11 (desktop) stands before 10 (system applications),
// so sorting the list would change what callers iterate over.
const QList<int>& KCManager::exportSettingTypes() {
  static const QList<int> types{0, 2, 3, 4, 6, 7, 8, 9, 11, 10, 13, 14};
  return types;
}

const QList<int>& KCManager::backupSettingTypes() {
  static const QList<int> types{1, 5, 12};
  return types;
}

// Each of these types is also in exportSettingTypes().
const QList<int>& KCManager::importableSettingTypes() {
  static const QList<int> types{0, 2, 8, 11};
  return types;
}

const QList<int>& KCManager::browserSettingTypes() {
  static const QList<int> types{1, 2, 3, 4};
  return types;
}

const QList<int>& KCManager::mailerSettingTypes() {
  static const QList<int> types{5, 6, 7};
  return types;
}

bool KCManager::isExportSettingType(KCSettingType type) { return exportSettingTypes().contains(type); }
bool KCManager::isBackupSettingType(KCSettingType type) { return backupSettingTypes().contains(type); }
bool KCManager::isImportableSettingType(KCSettingType type) {
  return importableSettingTypes().contains(type);
}

// One match is enough: {0, 3} gives true because of 3, while an empty list gives false.
bool KCManager::containsBrowserSettingTypes(const QList<int>& types) {
  for (int type : types)
    if (browserSettingTypes().contains(type)) return true;
  return false;
}

bool KCManager::containsMailerSettingTypes(const QList<int>& types) {
  for (int type : types)
    if (mailerSettingTypes().contains(type)) return true;
  return false;
}

QString KCManager::stringForResultType(KCResultType type) {
  // The upper bound is the last index of kResultTitleKeys and has to grow with that array.
  if (type < 0 || type > 2) return {};
  static const QList<QString> titles = [] {
    QList<QString> list;
    for (const char* key : kResultTitleKeys)
      list << Bundle::mainBundle().localizedString(QString::fromLatin1(key));
    return list;
  }();
  return titles[type];
}

QString KCManager::screensaverPath() {
  const QDir byHost(join(userLibraryPath(), {QStringLiteral("preferences"), QStringLiteral("byhost")}));
  if (byHost.path().isEmpty() || !byHost.exists()) return QStringLiteral("");
  // The files are visited in name order, so with several matches the first by name is returned.
  // Symbolic links are passed over even when they lead to a regular file.
  for (const QString& name : byHost.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
    const QFileInfo info(byHost.filePath(name));
    if (name.startsWith(QLatin1String("com.apple.screensaver.")) && info.isFile() && !info.isSymLink())
      return info.filePath();
  }
  return QStringLiteral("");
}

QString KCManager::firefoxProfilesFolder() {
  return MozillaProfiles::firefoxProfilesFolder(roots().firefox, roots().firefoxConfig);
}
QString KCManager::firefoxProfilesPath() { return MozillaProfiles::defaultProfile(firefoxProfilesFolder()); }
QString KCManager::thunderbirdProfilesPath() { return MozillaProfiles::defaultProfile(roots().thunderbird); }

const QVariantMap& KCManager::preferencePaths() {
  KCManager& manager = sharedManager();
  // The flag belongs to the manager, so the table is filled once for each one and later changes on
  // disk, such as a new default profile, do not show until a reset. The helpers called inside lock
  // holderMutex through roots(); that works because sharedManager() has released it by now.
  std::call_once(manager.preferencePathsOnce_, [&manager] {
    const Roots& r = manager.roots_;
    const QString firefox = firefoxProfilesPath();
    const QString thunderbird = thunderbirdProfilesPath();
    // Stays empty when the user library is unknown, and join() then keeps the accounts path empty
    // too.
    const QString mailData = join(r.userLibrary, {"mail", "v2", "maildata"});
    manager.preferencePaths_ = QVariantMap{
        {kKCScreenSaverPath, screensaverPath()},
        {kKCLocalPreferencesPath,
         join(r.localLibrary, {"preferences", "systemconfiguration", "preferences.plist"})},
        {kKCAirPortPath,
         join(r.localLibrary, {"preferences", "systemconfiguration", "com.apple.airport.preferences.plist"})},
        {kKCSafariPreferencesPath, join(r.userLibrary, {"preferences", "com.apple.safari.plist"})},
        {kKCSafariHistoryPath, join(r.userLibrary, {"safari", "history.plist"})},
        {kKCSafariBookmarksPath, join(r.userLibrary, {"safari", "bookmarks.plist"})},
        {kKCFirefoxPreferencesPath, join(firefox, {"prefs.js"})},
        {kKCFirefoxAccountPath, join(firefox, {"signons.sqlite"})},
        {kKCFirefoxCookiesPath, join(firefox, {"cookies.sqlite"})},
        {kKCFirefoxHistoryPath, join(firefox, {"places.sqlite"})},
        {kKCFirefoxBookmarksPath, join(firefox, {"places.sqlite"})},
        {kKCMailDataPath, mailData},
        {kKCMailAccountsPath, join(mailData, {"Accounts.plist"})},
        {kKCThunderbirdProfilesPath, thunderbird},
        {kKCThunderbirdPreferencesPath, join(thunderbird, {"prefs.js"})},
        {kKCThunderbirdUserPreferencesPath, join(thunderbird, {"user.js"})},
        {kKCThunderbirdAddressBookPath, join(thunderbird, {"abook.mab"})},
    };
  });
  return manager.preferencePaths_;
}

// Gives a free name beside the original: "prefs.js" becomes "prefs.js-20260301091500" and, if that
// is taken, the same with "-1", then "-2" and so on. The stamp is taken once, so the counter
// varies while the time stays fixed.
QString KCManager::backupPathForOriginalPath(const QString& path) {
  const QString stamped = QStringLiteral("%1-%2").arg(path, jstNow());
  const auto taken = [](const QString& candidate) {
    const QFileInfo info(candidate);
    // exists() follows links and is false for a dangling one, so links are tested separately to
    // count their names as taken.
    return info.exists() || info.isSymLink();
  };
  QString copy = stamped;
  for (int counter = 1; taken(copy); ++counter) copy = QStringLiteral("%1-%2").arg(stamped).arg(counter);
  return copy;
}

// False means that no copy was made, either because nothing exists at the path or because the copy
// failed.
bool KCManager::doBackupAtPath(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  return QFile::copy(path, backupPathForOriginalPath(path));
}

Result<QVariant> KCManager::JSONObjectWithData(const QByteArray& data) {
  QJsonParseError parseError{};
  QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
  if (!document.isNull()) return document.toVariant();
  // A bare text or number: read it as the one element of a list.
  QJsonParseError wrappedError{};
  const QJsonDocument wrapped = QJsonDocument::fromJson("[" + data + "]", &wrappedError);
  // The size test refuses text that becomes valid only through the brackets: "1,2" would give two
  // elements and empty data none, while "5" gives the number 5.
  if (wrapped.isArray() && wrapped.array().size() == 1) return wrapped.array().first().toVariant();
  // Reports the first parse's message, since positions and wording from the second would refer to
  // the bracketed text.
  return KCExtensions::errorWithKCErrorCode(KCErrorFormat, parseError.errorString());
}

Result<QByteArray> KCManager::dataWithJSONObject(const QVariant& object) {
  const QJsonDocument document = QJsonDocument::fromVariant(object);
  // A document holds an object or an array at the top, so a bare number or text ends here as an
  // invalid parameter, although JSONObjectWithData() can read one.
  if (document.isNull()) return KCExtensions::errorWithKCErrorCode(KCErrorInvalidParameter);
  return document.toJson(QJsonDocument::Indented);
}

// An empty optional means success, the reverse of the bool that Plist::writeFile() returns. The
// path goes to the log only; the error carries just the fixed internal message.
std::optional<Error> KCManager::writeBinaryPLIST(const QVariant& plist, const QString& path) {
  if (Plist::writeFile(path, plist, Plist::Format::Binary)) return std::nullopt;
  KC_LOG("", "writeBinaryPLIST: failed to write %s", qUtf8Printable(path));
  return KCExtensions::errorWithKCErrorCode(KCErrorInternal);
}

QString KCManager::computerName() { return QSysInfo::machineHostName(); }

}  // namespace kc
