/*
 * Small text helpers over Qt, ICU and OpenSSL that share no state. Failures show only in the
 * result: normalizationFormC() hands back its input, md5() an empty text.
 */
#include "StringUtil.h"

#include <openssl/evp.h>
#include <unicode/unorm2.h>

#include <QUuid>

namespace kc {

QString Util::UUIDString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString Util::normalizationFormC(const QString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return text;
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  // Most texts (every path of a folder listing) are in the form already: they are kept, shared.
  if (unorm2_quickCheck(nfc, source, static_cast<int32_t>(text.size()), &status) == UNORM_YES &&
      U_SUCCESS(status))
    return text;
  // ICU calls return at once when status already holds a failure, so it is cleared before each
  // further call.
  status = U_ZERO_ERROR;
  // This pass has no buffer and only measures, so U_BUFFER_OVERFLOW_ERROR is the expected answer.
  // An "e" with a combining acute, two UTF-16 units, gives a needed length of 1.
  const int32_t needed =
      unorm2_normalize(nfc, source, static_cast<int32_t>(text.size()), nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  QString normalized(needed, Qt::Uninitialized);
  status = U_ZERO_ERROR;
  // The buffer holds exactly the needed units, without room for ICU's terminator; ICU reports that
  // as a warning, which U_FAILURE does not count.
  unorm2_normalize(nfc, source, static_cast<int32_t>(text.size()),
                   reinterpret_cast<UChar*>(normalized.data()), needed, &status);
  return U_FAILURE(status) ? text : normalized;
}

QString Util::md5(const QString& text) {
  QByteArray bytes = text.toUtf8();
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) bytes.truncate(zero);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_md5(), nullptr) !=
      1)
    return {};
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), length).toHex());
}

QString Util::childPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString Util::kindName(const QString& kind) {
  if (kind == QLatin1String("a")) return QString::fromUtf8("自動");
  if (kind == QLatin1String("m")) return QString::fromUtf8("手動");
  return QStringLiteral("");
}

}  // namespace kc
