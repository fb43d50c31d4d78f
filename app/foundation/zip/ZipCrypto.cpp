/*
 * Encrypts and decrypts zip entry bytes in place with a key stream drawn from three running keys.
 * The password seeds them, then the header and the data pass through in order, so one object
 * serves one entry in one direction.
 */
#include "zip/ZipCrypto.h"

#include <zlib.h>

#include <QRandomGenerator>

namespace {

uint32_t crc32Step(uint32_t crc, uint8_t byte) {
  static const z_crc_t* table = get_crc_table();
  return table[(crc ^ byte) & 0xff] ^ (crc >> 8);
}

}  // namespace

ZipCrypto::ZipCrypto(const QByteArray& password) : _keys{305419896u, 591751049u, 878082192u} {
  for (char c : password) updateKeys(uint8_t(c));
}

uint8_t ZipCrypto::keyStreamByte() const {
  const uint32_t temp = (_keys[2] & 0xffff) | 2;
  return uint8_t((temp * (temp ^ 1)) >> 8);
}

void ZipCrypto::updateKeys(uint8_t plain) {
  _keys[0] = crc32Step(_keys[0], plain);
  _keys[1] = (_keys[1] + (_keys[0] & 0xff)) * 134775813u + 1;
  _keys[2] = crc32Step(_keys[2], uint8_t(_keys[1] >> 24));
}

void ZipCrypto::encrypt(char* data, qsizetype size) {
  for (qsizetype i = 0; i < size; ++i) {
    // Saved before the overwrite: both directions must advance the keys with the plain byte, after
    // the key stream byte is taken.
    const uint8_t plain = uint8_t(data[i]);
    data[i] = char(plain ^ keyStreamByte());
    updateKeys(plain);
  }
}

void ZipCrypto::decrypt(char* data, qsizetype size) {
  for (qsizetype i = 0; i < size; ++i) {
    const uint8_t plain = uint8_t(data[i]) ^ keyStreamByte();
    data[i] = char(plain);
    updateKeys(plain);
  }
}

QByteArray ZipCrypto::encryptedHeader(uint32_t crc) {
  QByteArray header(kHeaderSize, Qt::Uninitialized);
  QRandomGenerator::system()->generate(header.begin(), header.end() - 2);
  // For a CRC of 0x12345678 the last two bytes are 0x34 and then 0x12.
  header[kHeaderSize - 2] = char(crc >> 16);
  header[kHeaderSize - 1] = char(crc >> 24);
  encrypt(header.data(), header.size());
  return header;
}

bool ZipCrypto::acceptsHeader(char* header, uint8_t checkByte) {
  decrypt(header, kHeaderSize);
  return uint8_t(header[kHeaderSize - 1]) == checkByte;
}
