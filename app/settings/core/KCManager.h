// The settings module's table of record and its one process-wide object.
//
// It owns the setting types with their folder keys and titles, the result types, the sets of
// types that drive backup, export and import runs, the paths of the other applications' data
// files and the default settings base path; and the settings file I/O the module shares (JSON,
// binary property lists, safety copies). What belongs to one run (its date, flags, folders and
// abort flag) is that run's own value (backup/KCRun.h).
//
// Where other applications keep their data on this system (the roots): Chrome, Firefox and
// Thunderbird at their Linux homes, the rest in the Mac layout under the home folder
// ($HOME/Library for the user library), found only when such folders exist. Paths written in
// lower case are resolved on disk without regard to case.
//
// Thread safety: everything is callable from any thread. The tables are built once. References
// handed out (roots, preference paths) belong to the shared manager and must not be used after
// resetSharedManager().
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

#include "Error.h"
#include "core/KCSettingType.h"

namespace kc {

class KCManager {
 public:
  struct Roots {
    QString home;
    // The user library of the Mac layout: {home}/Library.
    QString userLibrary;
    // The local-domain library: /Library.
    QString localLibrary;
    // The user's documents folder (holds the settings base path and Outlook's identities).
    QString documents;
    // Where application bundles are listed and their versions read: /Applications.
    QString applications;
    // The data folders of Google Chrome and Chromium: $XDG_CONFIG_HOME/google-chrome and
    // $XDG_CONFIG_HOME/chromium (ChromeInstallations.h chooses between them).
    QString chrome;
    QString chromium;
    // The folders holding the Firefox and Thunderbird profiles: ~/.mozilla/firefox, ~/.thunderbird.
    QString firefox;
    QString thunderbird;
    // Where today's Firefox keeps the profiles when `firefox` does not exist:
    // $XDG_CONFIG_HOME/mozilla/firefox.
    QString firefoxConfig;

    // The roots of this system, from $HOME and the XDG variables.
    static Roots system();
  };

  static KCManager& sharedManager();
  // Drops the shared manager; the next use makes a new one on the given roots (tests), or on
  // the system's when none are given.
  static void resetSharedManager(std::optional<Roots> roots = std::nullopt);

  explicit KCManager(Roots roots);
  KCManager(const KCManager&) = delete;
  KCManager& operator=(const KCManager&) = delete;

  static const Roots& roots();
  static QString userLibraryPath();
  static QString localLibraryPath();
  // Where runs assemble their settings tree unless told otherwise: {documents}/KestrumCloud/Setting;
  // "" without a documents folder.
  static QString defaultBasePath();
  // The data folder of the current Chrome installation (ChromeInstallations.h).
  static QString chromePreferencesPath();

  // Setting and result types. Lookups outside the tables give a null text.
  static QString stringForSettingType(KCSettingType type);
  static const QMap<int, QString>& settingTypeDictionary();
  static const QMap<QString, int>& reversedSettingTypeDictionary();
  static const QList<int>& exportSettingTypes();
  static const QList<int>& backupSettingTypes();
  static const QList<int>& importableSettingTypes();
  static const QList<int>& browserSettingTypes();
  static const QList<int>& mailerSettingTypes();
  static bool isExportSettingType(KCSettingType type);
  static bool isBackupSettingType(KCSettingType type);
  static bool isImportableSettingType(KCSettingType type);
  static bool containsBrowserSettingTypes(const QList<int>& types);
  static bool containsMailerSettingTypes(const QList<int>& types);
  static QString stringForResultType(KCResultType type);

  // Other applications' files. "" when not found.
  static QString screensaverPath();
  // The folder holding the Firefox profiles in use (see Roots), and the profiles the programs
  // start with (see MozillaProfiles.h).
  static QString firefoxProfilesFolder();
  static QString firefoxProfilesPath();
  static QString thunderbirdProfilesPath();
  // Key (the kKC...Path constants) to path, built once from the profiles found at the first call.
  static const QVariantMap& preferencePaths();

  // The safety copy taken before another application's file is changed: the path, "-" and the
  // current time as yyyyMMddHHmmss (Japan time); when an item of that name exists (a copy of the
  // same second), followed by "-" and the first counter from 1 that names no existing item.
  static QString backupPathForOriginalPath(const QString& path);
  // Copies the file there, never over an existing item; false when the file is missing or the
  // copy fails.
  static bool doBackupAtPath(const QString& path);

  // JSON; a top-level text or number is accepted. A failure is settings error 7 (format).
  static Result<QVariant> JSONObjectWithData(const QByteArray& data);
  // Pretty-printed; the object must be a list or a map (settings error 4 otherwise).
  static Result<QByteArray> dataWithJSONObject(const QVariant& object);
  // Writes a binary property list through a temporary file renamed over the target, so a failed
  // write leaves the previous file as it was. A failure is settings error 5.
  static std::optional<Error> writeBinaryPLIST(const QVariant& plist, const QString& path);
  // This computer's name (its host name); "" when none.
  static QString computerName();

 private:
  const Roots roots_;
  std::once_flag preferencePathsOnce_;
  QVariantMap preferencePaths_;
};

}  // namespace kc
