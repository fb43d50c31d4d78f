// The traditional zip encryption: three 32-bit keys derived from the password bytes, updated
// with every plain byte. Each entry starts with a 12-byte header whose last byte lets a reader
// tell a wrong password (with a 1 in 256 chance of a false match, which the CRC then catches).
#pragma once

#include <QByteArray>
#include <cstdint>

class ZipCrypto {
 public:
  static constexpr int kHeaderSize = 12;

  explicit ZipCrypto(const QByteArray& password);

  void encrypt(char* data, qsizetype size);
  void decrypt(char* data, qsizetype size);

  // A fresh encrypted header whose check bytes are the top 16 bits of the entry's CRC.
  QByteArray encryptedHeader(uint32_t crc);
  // Decrypts the header; true when its last byte matches the expected check byte.
  bool acceptsHeader(char* header, uint8_t checkByte);

 private:
  uint8_t keyStreamByte() const;
  void updateKeys(uint8_t plain);

  uint32_t _keys[3];
};
