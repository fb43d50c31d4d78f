// Names shared across the settings module: parts of the local settings tree, the keys of a
// context's information dictionary and the keys of the preference path table.
#pragma once

namespace kc {

inline constexpr const char* kKCImportDirectoryName = "import";
inline constexpr const char* kKCRestoreDirectoryName = "restore";
inline constexpr const char* kKCAutoFlagString = "a";
inline constexpr const char* kKCManualFlagString = "m";
inline constexpr const char* kKCRouteFileName = "route.json";
// The settings archive of an item folder (KCZipArchiver.h).
inline constexpr const char* kKCBackupFileName = "backup.zip";

inline constexpr const char* kKCInfoKeyAppName = "kKCInfoKeyAppName";
inline constexpr const char* kKCInfoKeyAppVersion = "kKCInfoKeyAppVersion";

// Keys of KCManager::preferencePaths(); each value is its own name.
inline constexpr const char* kKCScreenSaverPath = "kKCScreenSaverPath";
inline constexpr const char* kKCLocalPreferencesPath = "kKCLocalPreferencesPath";
inline constexpr const char* kKCAirPortPath = "kKCAirPortPath";
inline constexpr const char* kKCSafariPreferencesPath = "kKCSafariPreferencesPath";
inline constexpr const char* kKCSafariHistoryPath = "kKCSafariHistoryPath";
inline constexpr const char* kKCSafariBookmarksPath = "kKCSafariBookmarksPath";
inline constexpr const char* kKCFirefoxPreferencesPath = "kKCFirefoxPreferencesPath";
inline constexpr const char* kKCFirefoxAccountPath = "kKCFirefoxAccountPath";
inline constexpr const char* kKCFirefoxCookiesPath = "kKCFirefoxCookiesPath";
inline constexpr const char* kKCFirefoxHistoryPath = "kKCFirefoxHistoryPath";
inline constexpr const char* kKCFirefoxBookmarksPath = "kKCFirefoxBookmarksPath";
inline constexpr const char* kKCMailDataPath = "kKCMailDataPath";
inline constexpr const char* kKCMailAccountsPath = "kKCMailAccountsPath";
inline constexpr const char* kKCThunderbirdProfilesPath = "kKCThunderbirdProfilesPath";
inline constexpr const char* kKCThunderbirdPreferencesPath = "kKCThunderbirdPreferencesPath";
inline constexpr const char* kKCThunderbirdUserPreferencesPath = "kKCThunderbirdUserPreferencesPath";
inline constexpr const char* kKCThunderbirdAddressBookPath = "kKCThunderbirdAddressBookPath";

}  // namespace kc
