// Writes one entry of a zip file being written: the content is streamed from the source in
// chunks and deflated. With a password the entry is encrypted with the traditional zip
// encryption; the source is then read twice, since the header needs the CRC before the data.
#pragma once

#include <QByteArray>
#include <cstdint>

class QIODevice;

class ZipEntryWriter {
 public:
  // `zipFile` is an open minizip writer handle; `dosDate` the entry's date field.
  ZipEntryWriter(void* zipFile, QByteArray name, uint32_t dosDate, QByteArray password);

  // True when the whole source was written and the entry closed. A failed entry may remain in
  // the archive, which should then be discarded.
  bool write(QIODevice& source);

 private:
  // zip64 (1 or 0): whether the entry's header holds 64-bit sizes.
  bool writePlain(QIODevice& source, int zip64);
  bool writeEncrypted(QIODevice& source, int zip64);

  void* _zipFile;
  QByteArray _name;
  uint32_t _dosDate;
  QByteArray _password;
};
