// Reading the account web API's JSON replies: the result code in "status" and the values of the
// other keys, which the server may send as texts or as numbers. Stateless; thread-safe.
#pragma once

#include <QJsonValue>
#include <QString>

namespace kc::ServerReply {

// The reply's "status" when the reply is an object whose "status" is an integral number; 0
// otherwise (no status, a text, a fraction, or a reply that is not an object).
qint64 statusOf(const QJsonValue& reply);
// A text as it stands, a number as its decimal text; a null text for anything else (a missing
// key included).
QString textOf(const QJsonValue& value);
// A number (its fraction dropped), the leading integer of a text, a boolean as 0 or 1; 0 for
// anything else.
qint64 integerOf(const QJsonValue& value);

}  // namespace kc::ServerReply
