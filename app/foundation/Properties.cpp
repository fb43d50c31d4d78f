/*
 * Gives typed access to the values of a property list, by default the Properties.plist of the main
 * bundle. fromFile turns the file into a map, and each getter looks up its key and checks the
 * stored type. A missing key and a value of the wrong type both come back as std::nullopt, so
 * callers need only one fallback.
 */
#include "Properties.h"

#include <memory>

#include "AppLog.h"
#include "Bundle.h"
#include "Plist.h"
#include "SharedInstance.h"

namespace kc {
namespace {

// A function-local static is set up on first use, and C++ guarantees that this happens once even
// when threads race.
SharedInstance<Properties>& sharedProperties() {
  static SharedInstance<Properties> instance([] {
    const QString path =
        Bundle::mainBundle().pathForResource(QStringLiteral("Properties"), QStringLiteral("plist"));
    return std::make_unique<Properties>(Properties::fromFile(path));
  });
  return instance;
}

bool isText(const QVariant& value) { return value.typeId() == QMetaType::QString; }

bool isList(const QVariant& value) { return value.typeId() == QMetaType::QVariantList; }

}  // namespace

const Properties& Properties::sharedInstance() { return sharedProperties().get(); }

void Properties::resetSharedInstance() { sharedProperties().reset(); }

Properties Properties::fromFile(const QString& path) {
  const QVariant contents = path.isEmpty() ? QVariant() : Plist::readFile(path);
  // An empty path, or contents whose top level is not a dictionary, are logged and give an object
  // without values, on which every getter returns std::nullopt.
  if (contents.typeId() != QMetaType::QVariantMap) {
    KC_LOG("", "Failed:Properties::load[path=%s]", qUtf8Printable(path));
    return Properties();
  }
  return Properties(contents.toMap());
}

Properties::Properties(const QVariantMap& values) : values_(values) {}

// Accepts stored numbers only: the text "5" or a boolean gives std::nullopt, although QVariant
// could convert them.
std::optional<double> Properties::number(const char* key) const {
  const QVariant value = values_.value(QLatin1String(key));
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
      return value.toDouble();
    default:
      return std::nullopt;
  }
}

std::optional<QString> Properties::text(const char* key) const {
  const QVariant value = values_.value(QLatin1String(key));
  if (!isText(value)) return std::nullopt;
  return value.toString();
}

// Elements that are not texts are skipped, so positions can shift against the file. An empty list
// is still a value, unlike a missing one.
std::optional<QStringList> Properties::texts(const char* key) const {
  const QVariant value = values_.value(QLatin1String(key));
  if (!isList(value)) return std::nullopt;
  QStringList result;
  for (const QVariant& element : value.toList())
    if (isText(element)) result.append(element.toString());
  return result;
}

std::optional<QList<Properties::Item>> Properties::items(const char* key) const {
  const QVariant value = values_.value(QLatin1String(key));
  if (!isList(value)) return std::nullopt;
  QList<Item> result;
  for (const QVariant& element : value.toList()) {
    // Rows that are not dictionaries are dropped.
    if (element.typeId() != QMetaType::QVariantMap) continue;
    // A row without "key" or "name" is kept, with an empty string in that place.
    const QVariantMap row = element.toMap();
    result.append(
        Item{row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("name")).toString()});
  }
  return result;
}

// Entries whose value is not a text are left out.
std::optional<QMap<QString, QString>> Properties::icons() const {
  const QVariant value = values_.value(QStringLiteral("icons"));
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  QMap<QString, QString> result;
  const QVariantMap table = value.toMap();
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    if (isText(it.value())) result.insert(it.key(), it.value().toString());
  return result;
}

}  // namespace kc
