/*
 * Decodes bytes through an ICU converter opened for one call and closed on every return path. The
 * converter is set to stop at bad input before any byte is read, so the caller gets the whole text
 * or nullopt.
 */
#include "adapters/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

namespace kc {
namespace {

const char* converterName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::ASCII:
      return "US-ASCII";
    case TextEncoding::UTF8:
      return "UTF-8";
    case TextEncoding::ISO2022JP:
      return "ISO-2022-JP";
  }
  return nullptr;
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

}  // namespace

std::optional<QString> decodeText(const QByteArray& bytes, TextEncoding encoding) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converterName(encoding), &status));
  if (U_FAILURE(status)) return std::nullopt;
  // ICU's default callback puts substitution characters in place of invalid bytes and reports
  // success; the stop callback turns them into a failure status.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;

  // A stateful encoding never yields more UTF-16 units than it had bytes, plus a final flush.
  QString text(bytes.size() + 1, Qt::Uninitialized);
  const int32_t length =
      ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                    bytes.constData(), int32_t(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // The buffer was sized for the longest possible result; "é" in UTF-8 is 2 bytes but 1 unit.
  text.truncate(length);
  return text;
}

}  // namespace kc
