#include "adapters/ModifiedUTF7.h"

#include <QStringDecoder>

#include "Base64Text.h"
#include "adapters/KCException.h"

namespace kc::ModifiedUTF7 {
namespace {

[[noreturn]] void incorrectForm() {
  throw KCException(QStringLiteral("incorrect form"), QStringLiteral("incorrect form"));
}

QString decodeRun(QString run) {
  run.replace(u',', u'/');
  if (run.size() % 4 == 1) incorrectForm();
  while (run.size() % 4 != 0) run += u'=';
  QByteArray bytes = Base64::base64Decode(run);
  if (bytes.size() % 2 != 0) bytes.chop(1);
  QStringDecoder utf16(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
  return utf16.decode(bytes);
}

}  // namespace

QString modifiedUTF7Decode(const QString& text) {
  if (!text.contains(u'&')) return text;
  QString decoded;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar c = text[i++];
    if (c != u'&') {
      decoded += c;
      continue;
    }
    if (i == text.size()) incorrectForm();
    if (text[i] == u'-') {
      decoded += u'&';
      ++i;
      continue;
    }
    qsizetype end = text.indexOf(u'-', i);
    if (end < 0) end = text.size();
    decoded += decodeRun(text.mid(i, end - i));
    i = end + 1;
  }
  return decoded;
}

}  // namespace kc::ModifiedUTF7
