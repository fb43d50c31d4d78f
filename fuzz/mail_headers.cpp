// Fuzz target: the decoders of the header texts that Thunderbird's summary files hold raw
// (encoded words, quoted-printable runs) and of IMAP mailbox names (modified UTF-7). The texts
// come from other people's mail.
//
// Input: the text as UTF-8. Decoding must never fail; a malformed mailbox name raises only the
// settings module's own exception.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "adapters/KCException.h"
#include "adapters/KCThunderbirdDecoding.h"
#include "adapters/ModifiedUTF7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  using namespace kc::KCThunderbirdDecoding;
  mimeDecode(text);
  for (const kc::TextEncoding encoding :
       {kc::TextEncoding::ASCII, kc::TextEncoding::UTF8, kc::TextEncoding::ISO2022JP})
    quotedPrintableDecodeWithEncoding(text, encoding);
  try {
    const QString decoded = kc::ModifiedUTF7::modifiedUTF7Decode(text);
    FUZZ_CHECK(text.contains(u'&') || decoded == text);
  } catch (const kc::KCException& e) {
    FUZZ_CHECK(e.name() == QStringLiteral("incorrect form"));
  }
  return 0;
}
