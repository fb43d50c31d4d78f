#include "MorvaneEndpoint.h"

#include <QJsonObject>
#include <QVariant>

namespace kc {
namespace {

// The service sends its numbers as JSON numbers; a number sent as text counts as well.
qint64 integerOf(const QJsonObject& entry, const QString& key) {
  return entry.value(key).toVariant().toLongLong();
}

}  // namespace

std::optional<MorvaneEndpoint> chooseMorvaneEndpoint(const QJsonArray& serverInfo) {
  std::optional<MorvaneEndpoint> chosen;
  for (const QJsonValue& value : serverInfo) {
    const QJsonObject entry = value.toObject();
    if (integerOf(entry, QStringLiteral("storageType")) != 2 &&
        integerOf(entry, QStringLiteral("serverType")) != 1)
      continue;
    const QString hostName = entry.value(QStringLiteral("hostName")).toString();
    chosen = MorvaneEndpoint{
        hostName.isEmpty() ? entry.value(QStringLiteral("ipAddress")).toString() : hostName,
        int(integerOf(entry, QStringLiteral("port"))), entry.value(QStringLiteral("scheme")).toString()};
  }
  return chosen;
}

}  // namespace kc
