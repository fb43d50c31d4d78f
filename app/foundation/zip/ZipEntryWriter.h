// Writes one entry of a zip file being written: the content is streamed from the source in
// chunks and deflated here (the entry is written raw through the zip library). With a password
// the entry is encrypted with the traditional zip encryption; the source is then read twice,
// since the header needs the CRC before the data.
#pragma once

#include <zlib.h>

#include <QByteArray>
#include <cstdint>
#include <memory>

class QIODevice;

// The deflate state and buffers that the entries of one archive share: setting up and freeing
// zlib's state (some 260 KiB) for every entry costs more than deflating a small file.
class ZipDeflater {
 public:
  static constexpr qsizetype kChunkSize = 64 * 1024;

  ZipDeflater();
  ~ZipDeflater();
  ZipDeflater(const ZipDeflater&) = delete;
  ZipDeflater& operator=(const ZipDeflater&) = delete;

  // Starts a new raw deflate stream at the default level; false when zlib cannot.
  bool reset();
  z_stream& stream() { return *_stream; }

  QByteArray input;
  QByteArray output;

 private:
  std::unique_ptr<z_stream> _stream;
  bool _initialised = false;
};

class ZipEntryWriter {
 public:
  // `zipFile` is an open minizip writer handle; `dosDate` the entry's date field.
  ZipEntryWriter(void* zipFile, ZipDeflater& deflater, QByteArray name, uint32_t dosDate,
                 QByteArray password);

  // True when the whole source was written and the entry closed. A failed entry may remain in
  // the archive, which should then be discarded.
  bool write(QIODevice& source);

 private:
  // The CRC-32 of the whole source, read from its start, which it then rewinds to.
  bool crcOfSource(QIODevice& source, uLong* crc);

  void* _zipFile;
  ZipDeflater& _deflater;
  QByteArray _name;
  uint32_t _dosDate;
  QByteArray _password;
};
