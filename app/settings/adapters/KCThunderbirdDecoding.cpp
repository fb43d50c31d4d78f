#include "adapters/KCThunderbirdDecoding.h"

#include <QList>
#include <optional>

#include "Base64Text.h"
#include "regex/RegexKitLiteAdditions.h"

namespace kc::KCThunderbirdDecoding {
namespace {

using RegexKitLiteAdditions::Range;

const QString kEncodedWord = QStringLiteral(R"(=?\?(ISO-\d+-JP|UTF-8)\?(B|Q)?\?([\w\+\/=]+)\?=?)");
const QString kEscapeRun = QStringLiteral("(=[0-9A-Fa-f]{2})+");

struct Match {
  Range range;
  QStringList captures;
};

QList<Match> matches(const QString& text, const QString& pattern,
                     RegexKitLiteAdditions::RKLRegexOptions options) {
  QList<Match> found;
  RegexKitLiteAdditions::enumerateStringsMatchedByRegex(
      text, pattern, options, RegexKitLiteAdditions::kWholeString, nullptr,
      RegexKitLiteAdditions::RKLRegexEnumerationNoOptions,
      [&](qsizetype, const QStringList& strings, const QList<Range>& ranges, bool*) {
        found << Match{ranges.first(), strings};
      });
  return found;
}

std::optional<QString> decodeWord(const QString& charset, const QString& letter, const QString& encoded) {
  TextEncoding encoding;
  const QString upper = charset.toUpper();
  if (upper == u"ISO-2022-JP")
    encoding = TextEncoding::ISO2022JP;
  else if (upper == u"UTF-8")
    encoding = TextEncoding::UTF8;
  else
    return std::nullopt;
  if (letter.compare(u"Q", Qt::CaseInsensitive) == 0) {
    QString text = encoded;
    text.replace(u'_', u' ');
    return quotedPrintableDecodeWithEncoding(text, encoding);
  }
  return decodeText(Base64::base64Decode(encoded), encoding);
}

bool isWhiteSpace(QStringView text) {
  for (const QChar c : text)
    if (!c.isSpace()) return false;
  return true;
}

}  // namespace

QString mimeDecode(const QString& text) {
  QString result;
  qsizetype copied = 0;
  bool previousDecoded = false;
  bool anyDecoded = false;
  for (const Match& word : matches(text, kEncodedWord, RegexKitLiteAdditions::RKLCaseless)) {
    const std::optional<QString> decoded = decodeWord(word.captures[1], word.captures[2], word.captures[3]);
    const QStringView between = QStringView(text).mid(copied, word.range.location - copied);
    if (!(decoded && previousDecoded && isWhiteSpace(between))) result += between;
    result += decoded ? *decoded : word.captures[0];
    copied = word.range.location + word.range.length;
    previousDecoded = decoded.has_value();
    anyDecoded = anyDecoded || previousDecoded;
  }
  result += QStringView(text).mid(copied);
  if (anyDecoded) {
    result.remove(u'\r');
    result.remove(u'\n');
  }
  return result;
}

QString quotedPrintableDecodeWithEncoding(const QString& text, TextEncoding encoding) {
  QString result;
  qsizetype copied = 0;
  for (const Match& run : matches(text, kEscapeRun, RegexKitLiteAdditions::RKLNoOptions)) {
    const QString runText = run.captures[0];
    QByteArray bytes;
    for (qsizetype i = 0; i + 2 < runText.size(); i += 3)
      bytes += char(runText.mid(i + 1, 2).toUInt(nullptr, 16));
    const std::optional<QString> decoded = decodeText(bytes, encoding);
    result += QStringView(text).mid(copied, run.range.location - copied);
    result += decoded ? *decoded : runText;
    copied = run.range.location + run.range.length;
  }
  result += QStringView(text).mid(copied);
  return result;
}

void mimeDecodeForKey(QVariantMap& dictionary, const QString& key) {
  const auto it = dictionary.find(key);
  if (it == dictionary.end() || it->typeId() != QMetaType::QString) return;
  *it = mimeDecode(it->toString());
}

}  // namespace kc::KCThunderbirdDecoding
