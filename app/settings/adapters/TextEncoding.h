// The text encodings the mail header decoders read, numbered as the stored settings and callers
// know them, and strict decoding of bytes in one of them.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kc {

enum class TextEncoding : int {
  ASCII = 1,
  UTF8 = 4,
  ISO2022JP = 21,
};

// The text the bytes spell in the encoding; nullopt when they are not valid in it.
std::optional<QString> decodeText(const QByteArray& bytes, TextEncoding encoding);

}  // namespace kc
