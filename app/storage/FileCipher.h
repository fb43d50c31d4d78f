// The cipher of every file stored in the cloud: AES-128 in ECB mode with PKCS#7 padding and no
// initialisation vector, under the account's secret key. The key text holds hexadecimal digits,
// two per key byte; only the first 16 bytes are used. A ciphertext is the plaintext's length
// rounded up to the next multiple of 16 (an empty file gives one 16-byte block).
//
// Files are streamed in 64 KiB pieces, never read whole. Stateless; callable from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kc::FileCipher {

enum Operation { kEncrypt = 0, kDecrypt = 1 };

constexpr int kKeyBytes = 16;
// The result of a file failure; a cipher failure gives another negative status.
constexpr int kFileFailure = -1;
constexpr int kCipherFailure = -4300;

// The 16 key bytes of the key text; nothing when the text has fewer than 32 hexadecimal digits
// or a character in them that is not one (a key is never completed with zeros).
std::optional<QByteArray> keyFromHexText(const QString& keyText);

// Encrypts or decrypts `inPath` into `outPath` (created, or emptied and rewritten, mode 0600):
// 0 on success, kFileFailure when a file cannot be opened, read or written, kCipherFailure when
// the cipher refuses (a wrong key or a ciphertext that is not whole blocks, found at its end).
// On failure the output file is removed, so no partial plaintext or ciphertext stays behind.
int cryptFile(Operation operation, const QByteArray& key, const QString& inPath, const QString& outPath);

}  // namespace kc::FileCipher
