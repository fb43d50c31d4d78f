/*
 * Converts texts to and from percent-encoded UTF-8.
 */
#include "URLEncode.h"

#include <QStringDecoder>

namespace kc {

QString URLEncode::urlEncode(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

QString URLEncode::urlDecode(const QString& text) {
  // Stateless makes a sequence cut off at the end an error, instead of keeping it for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString decoded = decoder.decode(QByteArray::fromPercentEncoding(text.toUtf8()));
  if (decoder.hasError()) return {};
  return decoded;
}

}  // namespace kc
