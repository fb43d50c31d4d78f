/*
 * Streams a source through deflate into a raw zip entry: the zip library stores the bytes as
 * handed over and is told the CRC and uncompressed size only at closing. With a password, a first
 * pass computes the CRC that the encryption header needs, and the deflated chunks are then
 * encrypted before they are written. Entries share the deflater's stream and buffers, so they must
 * be written one after another.
 */
#include "zip/ZipEntryWriter.h"

#include <minizip/zip.h>

#include <QIODevice>
#include <optional>

#include "zip/ZipCrypto.h"

namespace {

// The plain header's 32-bit sizes end at 4 GiB; an entry near that (its deflated size may come
// out slightly larger than the file) gets the zip64 sizes instead.
constexpr qint64 kZip64From = 0xffffffffLL - 64 * 1024 * 1024;

}  // namespace

ZipDeflater::ZipDeflater()
    : input(kChunkSize, Qt::Uninitialized), output(kChunkSize, Qt::Uninitialized), _stream(new z_stream{}) {}

ZipDeflater::~ZipDeflater() {
  if (_initialised) deflateEnd(_stream.get());
}

bool ZipDeflater::reset() {
  if (_initialised) return deflateReset(_stream.get()) == Z_OK;
  // Negative window bits make zlib leave out its own header and trailer, as zip entries require;
  // the open call in write() declares the same parameters.
  _initialised = deflateInit2(_stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                              Z_DEFAULT_STRATEGY) == Z_OK;
  return _initialised;
}

ZipEntryWriter::ZipEntryWriter(void* zipFile, ZipDeflater& deflater, QByteArray name, uint32_t dosDate,
                               QByteArray password)
    : _zipFile(zipFile),
      _deflater(deflater),
      _name(std::move(name)),
      _dosDate(dosDate),
      _password(std::move(password)) {}

bool ZipEntryWriter::crcOfSource(QIODevice& source, uLong* crc) {
  QByteArray& buffer = _deflater.input;
  *crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    const qint64 n = source.read(buffer.data(), buffer.size());
    if (n < 0) return false;
    // The second pass needs the source back at its start, so one that cannot seek fails here,
    // before an entry is opened.
    if (n == 0) return source.seek(0);
    *crc = crc32(*crc, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(n));
  }
}

bool ZipEntryWriter::write(QIODevice& source) {
  // The threshold lies 64 MiB below the limit: a source of 4,227,858,431 bytes or more gets zip64
  // sizes.
  const int zip64 = source.size() >= kZip64From ? 1 : 0;
  std::optional<ZipCrypto> crypto;
  uLong expectedCrc = 0;
  if (!_password.isEmpty()) {
    if (!crcOfSource(source, &expectedCrc)) return false;
    crypto.emplace(_password);
  }

  zip_fileinfo zipInfo{};
  zipInfo.dosDate = _dosDate;
  const uLong flags = crypto ? 1 : 0;  // bit 0: encrypted
  if (zipOpenNewFileInZip4_64(_zipFile, _name.constData(), &zipInfo, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                              nullptr, 0, 0, flags, zip64) != ZIP_OK)
    return false;

  bool written = true;
  if (crypto) {
    const QByteArray header = crypto->encryptedHeader(uint32_t(expectedCrc));
    written = zipWriteInFileInZip(_zipFile, header.constData(), unsigned(header.size())) == ZIP_OK;
  }
  written = written && _deflater.reset();
  z_stream& deflater = _deflater.stream();
  QByteArray& input = _deflater.input;
  QByteArray& output = _deflater.output;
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
    // An empty read marks the end of the source, and Z_FINISH drains what deflate still holds. An
    // empty source thus still yields a complete deflate stream.
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      deflater.next_out = reinterpret_cast<Bytef*>(output.data());
      deflater.avail_out = uInt(output.size());
      const int result = deflate(&deflater, flush);
      finished = result == Z_STREAM_END;
      const qsizetype produced = output.size() - qsizetype(deflater.avail_out);
      // The cipher's keys change with each byte, so the output is encrypted in place, once and in
      // stream order, after the header.
      if (crypto) crypto->encrypt(output.data(), produced);
      // Z_BUF_ERROR is not a failure: it occurs when the previous round filled the buffer exactly
      // and nothing was left to produce.
      if (result == Z_STREAM_ERROR ||
          (produced > 0 && zipWriteInFileInZip(_zipFile, output.constData(), unsigned(produced)) != ZIP_OK)) {
        written = false;
        break;
      }
    } while (deflater.avail_out == 0 || (flush == Z_FINISH && !finished));
  }
  // A source that changed between the two passes would not match the CRC in the header.
  if (crypto) written = written && crc == expectedCrc;
  // Runs after a failure too, so that the handle is not left with this entry open.
  const bool closed = zipCloseFileInZipRaw64(_zipFile, total, crc) == ZIP_OK;
  return written && closed;
}
