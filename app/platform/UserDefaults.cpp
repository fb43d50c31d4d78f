/*
 * Stores settings in a property list file through QSettings, over a second layer of registered
 * defaults that lives only in memory. The typed getters read through objectForKey(), which prefers
 * the stored value, and then convert it by its type or return an empty or zero value. The typed
 * setters go through setObject(), which turns away what a property list cannot hold. The mutex is
 * taken only by the functions that touch the settings or the defaults directly, so the getters
 * convert their own copy without it. synchronize() brings file and memory together and also runs
 * on destruction.
 */
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "AppLog.h"
#include "Bundle.h"
#include "IntegerText.h"
#include "Paths.h"
#include "Plist.h"
#include "SharedInstance.h"
#include "VariantNumber.h"

namespace kc {
namespace {

bool readPlist(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray bytes = device.readAll();
  if (bytes.isEmpty()) return true;  // a new, empty file
  const QVariant root = Plist::fromData(bytes);
  // The top level must be a dictionary; returning false makes QSettings report a format error,
  // which synchronize() passes on as false.
  if (root.typeId() != QMetaType::QVariantMap) return false;
  map = root.toMap();
  return true;
}

bool writePlist(QIODevice& device, const QSettings::SettingsMap& map) {
  // Binary, as it keeps dates to the millisecond where the XML form keeps whole seconds.
  const QByteArray bytes = Plist::toData(QVariantMap(map), Plist::Format::Binary);
  // Empty output means the map could not be encoded; a short write counts as a failure too.
  return !bytes.isEmpty() && device.write(bytes) == bytes.size();
}

QSettings::Format plistFormat() {
  // Static, so the format is registered once: each registration takes another of the few custom
  // formats QSettings allows.
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("plist"), readPlist, writePlist, Qt::CaseSensitive);
  return format;
}

SharedInstance<UserDefaults>& standardInstance() {
  static SharedInstance<UserDefaults> instance(
      [] { return std::make_unique<UserDefaults>(UserDefaults::standardFilePath()); });
  return instance;
}

}  // namespace

UserDefaults& UserDefaults::standardUserDefaults() { return standardInstance().get(); }

void UserDefaults::resetStandardUserDefaults() { standardInstance().reset(); }

QString UserDefaults::standardFilePath() {
  return Paths::configDirectory() + QStringLiteral("/kestrumcloud/") + Bundle::bundleIdentifier() +
         QStringLiteral(".plist");
}

UserDefaults::UserDefaults(const QString& filePath) {
  const QString folder = QFileInfo(filePath).absolutePath();
  if (!QDir().mkpath(folder)) KC_LOG("", "Failed:UserDefaults::init[mkpath=%s]", qUtf8Printable(folder));
  // Applied to a folder that already existed as well, so the file's folder becomes closed to other
  // users whatever its mode was.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  settings_ = std::make_unique<QSettings>(filePath, plistFormat());
}

UserDefaults::~UserDefaults() { synchronize(); }

QString UserDefaults::filePath() const { return settings_->fileName(); }

QVariant UserDefaults::objectForKey(const QString& key) const {
  std::lock_guard lock(mutex_);
  const QVariant value = settings_->value(key);
  // A key found in neither layer gives an invalid QVariant, which the typed getters turn into
  // their empty or zero result.
  return value.isValid() ? value : registered_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::QString || isNumber(value)) return value.toString();
  return {};
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  // A stored number 0.5 is true here, while the string "0.5" is false by the pattern below.
  if (isNumber(value)) return value.toDouble() != 0;
  if (value.typeId() == QMetaType::QString) {
    // Only the start of the text counts: " yes", "True" and "-007" are true, "0", "no" and "on"
    // are false. For "-007" the sign and zeros are passed over and the 7 decides.
    static const QRegularExpression truthy(QStringLiteral("^\\s*([YyTt]|[+-]?0*[1-9])"));
    return truthy.match(value.toString()).hasMatch();
  }
  return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
  // A real number is truncated; QVariant would round it.
  if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
    return static_cast<qint64>(value.toDouble());
  if (isNumber(value)) return value.toLongLong();
  if (value.typeId() == QMetaType::QString) return leadingInteger(value.toString());
  return 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
  // A string must be a number as a whole: "1.5" gives 1.5, but "1.5x" gives 0.
  if (isNumber(value) || value.typeId() == QMetaType::QString) return value.toDouble();
  return 0;
}

QByteArray UserDefaults::dataForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  // The exact type is required because QVariant would otherwise convert, for example turn a string
  // into its bytes. The date, array and dictionary getters check in the same way.
  return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QDateTime UserDefaults::dateForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  return value.typeId() == QMetaType::QDateTime ? value.toDateTime() : QDateTime();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
  const QVariant value = objectForKey(key);
  return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

bool UserDefaults::setObject(const QVariant& value, const QString& key) {
  // An invalid value means removal. This comes before the lock below, as removeObjectForKey()
  // takes the same mutex.
  if (!value.isValid()) {
    removeObjectForKey(key);
    return true;
  }
  // Encodes the value alone as a trial. The file is written as one map, so a single value that
  // cannot be encoded would make the whole write fail; a refused value leaves the key's former one
  // in place.
  if (Plist::toData(QVariantMap{{key, value}}, Plist::Format::Binary).isEmpty()) {
    KC_LOG("", "Failed:UserDefaults::setObject:forKey:[key=%s, type=%s]", qUtf8Printable(key),
           value.typeName());
    return false;
  }
  std::lock_guard lock(mutex_);
  settings_->setValue(key, value);
  return true;
}

void UserDefaults::setBool(bool value, const QString& key) { setObject(value, key); }

void UserDefaults::setInteger(qint64 value, const QString& key) { setObject(qlonglong(value), key); }

void UserDefaults::setDouble(double value, const QString& key) { setObject(value, key); }

void UserDefaults::removeObjectForKey(const QString& key) {
  std::lock_guard lock(mutex_);
  // QSettings treats "/" as a group separator, so removing "a" also removes "a/b".
  settings_->remove(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  std::lock_guard lock(mutex_);
  // Merges into the earlier defaults: a key registered again takes the new value, the others stay.
  // Nothing here reaches the file.
  registered_.insert(defaults);
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  settings_->sync();
  // Repeated after each sync, since the sync may just have created the file. There may be none yet
  // when nothing was ever set.
  if (QFile::exists(settings_->fileName()))
    QFile::setPermissions(settings_->fileName(), QFile::ReadOwner | QFile::WriteOwner);
  return settings_->status() == QSettings::NoError;
}

}  // namespace kc
