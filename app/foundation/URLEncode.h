// Percent-encoding of texts for URLs. Thread-safe.
#pragma once

#include <QString>

namespace kc::URLEncode {

// Every UTF-8 byte except letters, digits and "-._~" as "%XX" (upper-case hex): blanks become
// "%20", and the reserved characters "!*'();:@&=+$,/?%#[]" are escaped too.
QString urlEncode(const QString& text);
// Replaces every "%XX" escape and reads the bytes as UTF-8; a null text when they are not
// valid UTF-8. "+" stays "+".
QString urlDecode(const QString& text);

}  // namespace kc::URLEncode
