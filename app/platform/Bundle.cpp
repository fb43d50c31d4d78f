/*
 * Loads information values and texts from a resource folder and answers lookups from memory. Two
 * answers are looked up afresh on each call: environment overrides of information values, and
 * whether a resource file exists. Files that are missing or malformed do not stop construction;
 * they leave the tables with fewer entries, and lookups then fall back. The main bundle is kept in
 * one shared holder that makes it from the default resource path.
 */
#include "Bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "AppLog.h"
#include "Plist.h"
#include "SharedInstance.h"

namespace kc {
namespace {

SharedInstance<Bundle>& mainInstance() {
  static SharedInstance<Bundle> instance(
      [] { return std::make_unique<Bundle>(Bundle::defaultResourcePath()); });
  return instance;
}

// canonicalPath resolves the link and drops the file name, so an executable at /opt/kc/bin/app
// gives /opt/kc/bin.
QString executableFolder() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); }

void addStrings(QHash<QString, QString>& strings, const QString& path) {
  QFile file(path);
  // A missing table is not logged, since a language without its own texts is an ordinary case.
  if (!file.open(QIODevice::ReadOnly)) return;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (!document.isObject()) {
    KC_LOG("", "Failed:Bundle::strings[%s, path=%s]", qUtf8Printable(error.errorString()),
           qUtf8Printable(path));
    return;
  }
  const QJsonObject table = document.object();
  // Values that are not strings are skipped; insert replaces the text of a key already present.
  for (auto it = table.begin(); it != table.end(); ++it)
    if (it.value().isString()) strings.insert(it.key(), it.value().toString());
}

}  // namespace

Bundle& Bundle::mainBundle() { return mainInstance().get(); }

void Bundle::resetMainBundle() { mainInstance().reset(); }

QString Bundle::defaultResourcePath() {
  const QString overridden = qEnvironmentVariable("KESTRUM_BUNDLE_DIR");
  if (!overridden.isEmpty()) return QDir::cleanPath(overridden);
  return QDir::cleanPath(executableFolder() + QStringLiteral("/../share/kestrum-cloud"));
}

QString Bundle::bundleIdentifier() { return QStringLiteral("com.kestrumcloud.KestrumCloud"); }

Bundle::Bundle(const QString& resourcePath, const QString& language) : resourcePath_(resourcePath) {
  // Without a dictionary info_ stays empty, and information lookups find only what the environment
  // sets.
  const QVariant info = Plist::readFile(resourcePath_ + QStringLiteral("/Info.plist"));
  if (info.typeId() == QMetaType::QVariantMap)
    info_ = info.toMap();
  else
    KC_LOG("", "Failed:Bundle::init[no information file in %s]", qUtf8Printable(resourcePath_));

  const QString locale = language.isEmpty() ? QLocale::system().name() : language;
  const QString stringsFolder = resourcePath_ + QStringLiteral("/strings/");
  // "ja_JP" is cut at the underscore to "ja" and reads strings/ja.json.
  addStrings(strings_, stringsFolder + locale.section(u'_', 0, 0) + QStringLiteral(".json"));
  // English is read into a table of its own, because adding it straight to strings_ would
  // overwrite the translations.
  QHash<QString, QString> english;
  addStrings(english, stringsFolder + QStringLiteral("en.json"));
  for (auto it = english.cbegin(); it != english.cend(); ++it)
    if (!strings_.contains(it.key())) strings_.insert(it.key(), it.value());
}

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subfolder) const {
  QString path = resourcePath_;
  if (!subfolder.isEmpty()) path += u'/' + subfolder;
  path += u'/' + name;
  if (!type.isEmpty()) path += u'.' + type;
  return QFileInfo::exists(path) ? path : QString();
}

QVariant Bundle::objectForInfoDictionaryKey(const QString& key) const {
  const QByteArray variable = "KESTRUM_INFO_" + key.toUtf8();
  // A variable that is set but empty still overrides the file's value, with an empty text.
  if (qEnvironmentVariableIsSet(variable.constData())) return qEnvironmentVariable(variable.constData());
  return info_.value(key);
}

QString Bundle::infoString(const QString& key) const { return objectForInfoDictionaryKey(key).toString(); }

QString Bundle::localizedString(const QString& key) const { return strings_.value(key, key); }

}  // namespace kc
