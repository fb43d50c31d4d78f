// Reads the current entry of a zip file open for reading. Entries encrypted with the
// traditional zip encryption, and entries with zip64 sizes, are read raw and inflated here: the
// zip library as built for this system decrypts nothing and stops at 4 GiB. Every entry's
// content is checked against its CRC and size, and reading stops as soon as an entry yields more
// than the size it declares.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>

#include "zip/ZipCrypto.h"

class ZipEntryReader {
 public:
  // The size the current entry declares once extracted (from its zip64 field where it has one);
  // nothing when its header cannot be read.
  static std::optional<uint64_t> declaredSize(void* unzFile);

  explicit ZipEntryReader(void* unzFile);
  ~ZipEntryReader();
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;

  // Opens the current entry; false when it cannot be opened, or when it is encrypted and the
  // password (its UTF-8 bytes) is missing or wrong.
  bool open(const QByteArray& password);
  // Up to `size` bytes of content; 0 at the end, negative when the data is damaged or goes on past
  // the declared size.
  int read(char* buffer, unsigned size);
  // Closes the entry; false when the content read did not match the entry's CRC or size.
  bool close();

 private:
  // Reads content from the raw bytes, which it decrypts when the entry is encrypted.
  int readRaw(char* buffer, unsigned size);
  // Fills the input buffer with the next raw bytes, decrypted when the entry is encrypted; false
  // at the end of the raw data or on error.
  bool refill();

  void* _unzFile;
  bool _open = false;
  bool _raw = false;
  bool _damaged = false;
  bool _ended = false;
  std::optional<ZipCrypto> _crypto;
  std::unique_ptr<z_stream> _inflater;
  QByteArray _input;
  uLong _crc = 0;
  uLong _expectedCrc = 0;
  // Raw bytes of the entry not read yet.
  uint64_t _rawLeft = 0;
  uint64_t _size = 0;
  uint64_t _expectedSize = 0;
};
