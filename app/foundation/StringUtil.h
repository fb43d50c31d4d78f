// Small text helpers used across the application. Thread-safe.
#pragma once

#include <QString>

namespace kc::Util {

// A new random UUID, 36 characters, upper-case hexadecimal with four "-".
QString UUIDString();
// The text in Unicode normal form C (ICU); the text unchanged if ICU refuses it.
QString normalizationFormC(const QString& text);
// MD5 of the text's UTF-8 bytes up to the first zero byte, as 32 lower-case hex digits.
QString md5(const QString& text);
// "<folder>/<name>", without doubling the slash of a folder that ends in one (the root "/"). Local
// and cloud paths join alike.
QString childPath(const QString& folder, const QString& name);
// "a" -> "自動" (automatic), "m" -> "手動" (manual), anything else -> "".
QString kindName(const QString& kind);

}  // namespace kc::Util
