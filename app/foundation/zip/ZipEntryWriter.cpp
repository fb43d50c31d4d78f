#include "zip/ZipEntryWriter.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <QIODevice>

#include "zip/ZipCrypto.h"

namespace {

constexpr qint64 kChunkSize = 64 * 1024;
// The plain header's 32-bit sizes end at 4 GiB; an entry near that (its deflated size may come
// out slightly larger than the file) gets the zip64 sizes instead.
constexpr qint64 kZip64From = 0xffffffffLL - 64 * 1024 * 1024;

// The CRC-32 of the whole source, read in chunks from its start, which it then rewinds to.
bool crcOfSource(QIODevice& source, uLong* crc) {
  QByteArray buffer(kChunkSize, Qt::Uninitialized);
  *crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    const qint64 n = source.read(buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return source.seek(0);
    *crc = crc32(*crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(n));
  }
}

}  // namespace

ZipEntryWriter::ZipEntryWriter(void* zipFile, QByteArray name, uint32_t dosDate, QByteArray password)
    : _zipFile(zipFile), _name(std::move(name)), _dosDate(dosDate), _password(std::move(password)) {}

bool ZipEntryWriter::write(QIODevice& source) {
  const int zip64 = source.size() >= kZip64From ? 1 : 0;
  return _password.isEmpty() ? writePlain(source, zip64) : writeEncrypted(source, zip64);
}

bool ZipEntryWriter::writePlain(QIODevice& source, int zip64) {
  zip_fileinfo zipInfo{};
  zipInfo.dosDate = _dosDate;
  if (zipOpenNewFileInZip64(_zipFile, _name.constData(), &zipInfo, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION, zip64) != ZIP_OK)
    return false;
  QByteArray buffer(kChunkSize, Qt::Uninitialized);
  bool written = true;
  for (;;) {
    const qint64 n = source.read(buffer.data(), buffer.size());
    if (n <= 0) {
      written = n == 0;
      break;
    }
    if (zipWriteInFileInZip(_zipFile, buffer.constData(), unsigned(n)) != ZIP_OK) {
      written = false;
      break;
    }
  }
  const bool closed = zipCloseFileInZip(_zipFile) == ZIP_OK;
  return written && closed;
}

// The entry is written raw: deflated and encrypted here, with the encryption flag set.
bool ZipEntryWriter::writeEncrypted(QIODevice& source, int zip64) {
  uLong expectedCrc = 0;
  if (!crcOfSource(source, &expectedCrc)) return false;

  zip_fileinfo zipInfo{};
  zipInfo.dosDate = _dosDate;
  constexpr uLong kEncryptedFlag = 1;
  if (zipOpenNewFileInZip4_64(_zipFile, _name.constData(), &zipInfo, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                              nullptr, 0, 0, kEncryptedFlag, zip64) != ZIP_OK)
    return false;

  ZipCrypto crypto(_password);
  const QByteArray header = crypto.encryptedHeader(uint32_t(expectedCrc));
  bool written = zipWriteInFileInZip(_zipFile, header.constData(), unsigned(header.size())) == ZIP_OK;

  z_stream deflater{};
  written = written && deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                                    Z_DEFAULT_STRATEGY) == Z_OK;
  QByteArray input(kChunkSize, Qt::Uninitialized);
  QByteArray output(kChunkSize, Qt::Uninitialized);
  uLong crc = crc32(0L, Z_NULL, 0);
  ZPOS64_T total = 0;
  bool finished = false;
  while (written && !finished) {
    const qint64 n = source.read(input.data(), input.size());
    if (n < 0) {
      written = false;
      break;
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(input.constData()), uInt(n));
    total += ZPOS64_T(n);
    deflater.next_in = reinterpret_cast<Bytef*>(input.data());
    deflater.avail_in = uInt(n);
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      deflater.next_out = reinterpret_cast<Bytef*>(output.data());
      deflater.avail_out = uInt(output.size());
      const int result = deflate(&deflater, flush);
      finished = result == Z_STREAM_END;
      const qsizetype produced = output.size() - qsizetype(deflater.avail_out);
      crypto.encrypt(output.data(), produced);
      if (result == Z_STREAM_ERROR ||
          (produced > 0 && zipWriteInFileInZip(_zipFile, output.constData(), unsigned(produced)) != ZIP_OK)) {
        written = false;
        break;
      }
    } while (deflater.avail_out == 0 || (flush == Z_FINISH && !finished));
  }
  deflateEnd(&deflater);
  // A source that changed between the two passes would not match the CRC in the header.
  written = written && crc == expectedCrc;
  const bool closed = zipCloseFileInZipRaw64(_zipFile, total, crc) == ZIP_OK;
  return written && closed;
}
