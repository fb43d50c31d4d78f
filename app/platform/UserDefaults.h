// The application's user defaults: typed values under text keys, kept in a binary property-list
// file (through QSettings; an XML one is read too), with registered defaults that answer for keys
// never set. The standard store lives at
// $XDG_CONFIG_HOME/kestrumcloud/com.kestrumcloud.KestrumCloud.plist, in a folder of mode 0700,
// the file itself mode 0600.
//
// Values are what a property list holds (bool, integers, double, text, data, date, and lists
// and maps of them). Changes are kept in memory and written by synchronize() (QSettings also
// writes them when it is destroyed). Thread-safe.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>

namespace kc {

class UserDefaults {
 public:
  // The standard store, opened on first use.
  static UserDefaults& standardUserDefaults();
  // Forgets the standard store after writing it; the next standardUserDefaults() opens the file
  // again (tests: a restart of the application).
  static void resetStandardUserDefaults();
  static QString standardFilePath();

  // A store kept in the given file; its folder is created when missing and set to mode 0700.
  explicit UserDefaults(const QString& filePath);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  QString filePath() const;

  // The stored value, else the registered default, else an invalid QVariant.
  QVariant objectForKey(const QString& key) const;
  // A text, or a number given as text; a null QString otherwise.
  QString stringForKey(const QString& key) const;
  // true for true, a non-zero number, or a text that starts (after blanks) with Y, T or a
  // non-zero integer ("YES", "true", "1"); false otherwise.
  bool boolForKey(const QString& key) const;
  // A number, a bool (0 or 1) or the leading integer of a text; 0 otherwise.
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  // Null when the value is not data.
  QByteArray dataForKey(const QString& key) const;
  // Invalid when the value is not a date.
  QDateTime dateForKey(const QString& key) const;
  // Empty when the value is not a list / map.
  QVariantList arrayForKey(const QString& key) const;
  QVariantMap dictionaryForKey(const QString& key) const;

  // Stores the value; an invalid QVariant removes the key. A value a property list cannot hold
  // is refused (logged, nothing stored, false).
  bool setObject(const QVariant& value, const QString& key);
  void setBool(bool value, const QString& key);
  void setInteger(qint64 value, const QString& key);
  void setDouble(double value, const QString& key);
  void removeObjectForKey(const QString& key);

  // Adds answers for keys that hold no value; never written to disk.
  void registerDefaults(const QVariantMap& defaults);

  // Writes the changes to disk; false when the file cannot be written.
  bool synchronize();

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<QSettings> settings_;
  QVariantMap registered_;
};

}  // namespace kc
