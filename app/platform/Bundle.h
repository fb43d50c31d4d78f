// The application bundle: the resource folder with the information values, the string table
// and the other resources.
//
// The resource folder is $KESTRUM_BUNDLE_DIR when set (tests, the demo), else
// <executable folder>/../share/kestrum-cloud. It holds:
//   Info.plist         the information values ("CFBundleShortVersionString", "userSiteURL", ...)
//   strings/<lang>.json the string table, key -> text, for the language of the system's locale,
//                      falling back per key to strings/en.json.
// An information value can be overridden by the environment variable KESTRUM_INFO_<key> (the
// demo points "userSiteURL" and "userSiteWebAPIURL" at the local fake service so).
//
// Loaded once; thread-safe after that.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

namespace kc {

class Bundle {
 public:
  static Bundle& mainBundle();
  // Forgets the main bundle; the next mainBundle() reads the resource folder again (tests).
  static void resetMainBundle();
  static QString defaultResourcePath();

  // "com.kestrumcloud.KestrumCloud".
  static QString bundleIdentifier();

  // Reads the bundle kept in the folder; the language is a locale name such as "ja_JP".
  explicit Bundle(const QString& resourcePath, const QString& language = {});

  QString resourcePath() const { return resourcePath_; }
  // "<resource folder>/<subfolder>/<name>.<type>" when that file exists, else an empty text.
  QString pathForResource(const QString& name, const QString& type, const QString& subfolder = {}) const;

  QVariant objectForInfoDictionaryKey(const QString& key) const;
  QString infoString(const QString& key) const;

  // The text of the key in the string table; the key itself when the table has no entry.
  // Texts that take values hold %1, %2, ... for QString::arg.
  QString localizedString(const QString& key) const;

 private:
  QString resourcePath_;
  QVariantMap info_;
  QHash<QString, QString> strings_;
};

// The text of the key in the main bundle's string table (Bundle::localizedString).
inline QString localized(const QString& key) { return Bundle::mainBundle().localizedString(key); }

}  // namespace kc
