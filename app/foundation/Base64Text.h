// The application's base64 coder: the standard alphabet with "=" padding and no line breaks.
// The decoder is forgiving in its own way (see base64DataFromString). Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>

namespace kc::Base64 {

// Standard base64 with padding; empty data gives the empty text.
QString base64StringFromData(const QByteArray& data);
// Walks the text's UTF-8 bytes: letters, digits, "+" and "/" are the alphabet, any other byte
// is skipped, and the first "=" ends the decoding. Each four values give three bytes; at "=" a
// pending group of two or three values gives one or two bytes, and a lone value one byte (its
// missing bits zero). Without "=", values of an incomplete last group are dropped. A null text
// gives empty data.
QByteArray base64DataFromString(const QString& text);

inline QString base64Encode(const QByteArray& data) { return base64StringFromData(data); }
inline QByteArray base64Decode(const QString& text) { return base64DataFromString(text); }

}  // namespace kc::Base64
