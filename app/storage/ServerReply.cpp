/*
 * Turns JSON values whose type is not known beforehand into texts and 64-bit integers, with 0 or a
 * null text for what does not fit. A number is checked to be finite and in range before it is
 * cast, since casting a double outside qint64 is undefined.
 */
#include "ServerReply.h"

#include <QJsonObject>
#include <cmath>
#include "IntegerText.h"

namespace kc::ServerReply {
namespace {

// The largest magnitude at which every double is still an exact integer of 64 bits.
constexpr double kIntegerRange = 9.2e18;

bool isIntegral(double number) {
  return std::isfinite(number) && std::fabs(number) < kIntegerRange && std::trunc(number) == number;
}

}  // namespace

qint64 statusOf(const QJsonValue& reply) {
  const QJsonValue status = reply.toObject().value(QStringLiteral("status"));
  if (!status.isDouble() || !isIntegral(status.toDouble())) return 0;
  // The cast value is toInteger's fallback; an integer held as such comes back exact even above
  // 2^53, where its double may be rounded.
  return status.toInteger(static_cast<qint64>(status.toDouble()));
}

QString textOf(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (!value.isDouble()) return {};
  const double number = value.toDouble();
  return isIntegral(number) ? QString::number(value.toInteger(static_cast<qint64>(number)))
                            : QString::number(number);
}

qint64 integerOf(const QJsonValue& value) {
  if (value.isBool()) return value.toBool() ? 1 : 0;
  if (value.isDouble()) {
    const double number = value.toDouble();
    // For 2.5 toInteger finds no exact integer and returns the fallback, 2.
    return std::isfinite(number) && std::fabs(number) < kIntegerRange
               ? value.toInteger(static_cast<qint64>(number))
               : 0;
  }
  if (!value.isString()) return 0;
  return leadingInteger(value.toString());
}

}  // namespace kc::ServerReply
