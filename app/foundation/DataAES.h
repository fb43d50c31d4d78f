// AES-256 encryption of data, ECB mode with PKCS#7 padding and no initialisation vector. The key
// is a text: its UTF-8 bytes (at most 32) are copied into a 32-byte key, zero-filled behind them.
// Thread-safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kc::AES {

// The encrypted bytes (a multiple of 16, at least 16), or nothing when the cipher fails.
std::optional<QByteArray> aes256EncryptWithKey(const QByteArray& data, const QString& key);
// The decrypted bytes, or nothing when the cipher fails; a wrong key is usually detected
// through the padding, but a wrong key can by chance give valid padding and garbage bytes.
std::optional<QByteArray> aes256DecryptWithKey(const QByteArray& data, const QString& key);

}  // namespace kc::AES
