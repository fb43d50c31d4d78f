#include "zip/ZipEntryReader.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kInputChunkSize = 16 * 1024;
constexpr uLong kEncryptedFlag = 1;
constexpr uLong kDataDescriptorFlag = 8;
constexpr uint64_t kZip64Marker = 0xffffffff;
constexpr unsigned kZip64ExtraId = 0x0001;

uint64_t littleEndian(const QByteArray& bytes, qsizetype at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
  return value;
}

// Replaces the sizes that the plain header marks as 0xffffffff by those of the zip64 extra
// field, which holds them in this order: uncompressed size, then compressed size.
void applyZip64Sizes(const QByteArray& extra, uint64_t* uncompressed, uint64_t* compressed) {
  for (qsizetype at = 0; at + 4 <= extra.size();) {
    const qsizetype data = at + 4;
    const qsizetype end = data + qsizetype(littleEndian(extra, at + 2, 2));
    if (end > extra.size()) return;
    if (littleEndian(extra, at, 2) == kZip64ExtraId) {
      qsizetype field = data;
      for (uint64_t* size : {uncompressed, compressed}) {
        if (*size != kZip64Marker) continue;
        if (field + 8 > end) return;
        *size = littleEndian(extra, field, 8);
        field += 8;
      }
      return;
    }
    at = end;
  }
}

struct EntrySizes {
  unz_file_info info{};
  uint64_t uncompressed = 0;
  uint64_t compressed = 0;
};

std::optional<EntrySizes> currentEntrySizes(void* unzFile) {
  EntrySizes sizes;
  unz_file_info& info = sizes.info;
  if (unzGetCurrentFileInfo(unzFile, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return std::nullopt;
  QByteArray extra(qsizetype(info.size_file_extra), '\0');
  if (!extra.isEmpty() && unzGetCurrentFileInfo(unzFile, &info, nullptr, 0, extra.data(), uLong(extra.size()),
                                                nullptr, 0) != UNZ_OK)
    return std::nullopt;
  sizes.uncompressed = info.uncompressed_size;
  sizes.compressed = info.compressed_size;
  applyZip64Sizes(extra, &sizes.uncompressed, &sizes.compressed);
  return sizes;
}

}  // namespace

std::optional<uint64_t> ZipEntryReader::declaredSize(void* unzFile) {
  const std::optional<EntrySizes> sizes = currentEntrySizes(unzFile);
  if (!sizes) return std::nullopt;
  return sizes->uncompressed;
}

ZipEntryReader::ZipEntryReader(void* unzFile) : _unzFile(unzFile) {}

ZipEntryReader::~ZipEntryReader() {
  if (_open) close();
}

bool ZipEntryReader::open(const QByteArray& password) {
  const std::optional<EntrySizes> sizes = currentEntrySizes(_unzFile);
  if (!sizes) return false;
  const unz_file_info& info = sizes->info;
  const uint64_t uncompressed = sizes->uncompressed;
  const uint64_t compressed = sizes->compressed;
  _expectedCrc = info.crc;
  _expectedSize = uncompressed;
  const bool encrypted = (info.flag & kEncryptedFlag) != 0;
  // The zip library decrypts nothing and reads an entry only as far as the 32-bit sizes of its
  // plain header go: an encrypted entry, or one with zip64 sizes, is inflated here from its raw
  // bytes instead.
  _raw = encrypted || uncompressed != info.uncompressed_size || compressed != info.compressed_size;
  if (!_raw) {
    _open = unzOpenCurrentFile(_unzFile) == UNZ_OK;
    return _open;
  }
  if (encrypted && password.isEmpty()) return false;
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(_unzFile, &method, &level, 1) != UNZ_OK) return false;
  _open = true;
  if (method != 0 && method != Z_DEFLATED) {
    _damaged = true;
    close();
    return false;
  }
  _rawLeft = compressed;
  if (encrypted) {
    // With a data descriptor the CRC is not known up front and the check byte comes from the time.
    const uint8_t checkByte =
        (info.flag & kDataDescriptorFlag) ? uint8_t(info.dosDate >> 8) : uint8_t(info.crc >> 24);
    char header[ZipCrypto::kHeaderSize];
    _crypto.emplace(password);
    if (unzReadCurrentFile(_unzFile, header, sizeof header) != int(sizeof header) ||
        !_crypto->acceptsHeader(header, checkByte)) {
      _damaged = true;
      close();
      return false;
    }
    _rawLeft -= std::min<uint64_t>(_rawLeft, sizeof header);
  }
  if (method == Z_DEFLATED) {
    _inflater = std::make_unique<z_stream>();
    *_inflater = z_stream{};
    if (inflateInit2(_inflater.get(), -MAX_WBITS) != Z_OK) {
      _inflater.reset();
      close();
      return false;
    }
  }
  return true;
}

int ZipEntryReader::read(char* buffer, unsigned size) {
  if (!_open || _damaged) return -1;
  // Asking for one byte more than the declared rest is enough to see an entry that goes on.
  const uint64_t left = _expectedSize - _size;
  if (left < size) size = unsigned(left + 1);
  const int n = _raw ? readRaw(buffer, size) : unzReadCurrentFile(_unzFile, buffer, size);
  if (n < 0 || uint64_t(n) > _expectedSize - _size) {
    _damaged = true;
    return -1;
  }
  if (_raw) _crc = crc32(_crc, reinterpret_cast<const Bytef*>(buffer), uInt(n));
  _size += uint64_t(n);
  return n;
}

bool ZipEntryReader::refill() {
  // The library's own idea of the raw size may be cut to 32 bits: the entry's real one bounds it.
  const unsigned wanted = unsigned(std::min<uint64_t>(kInputChunkSize, _rawLeft));
  _input.resize(wanted);
  const int n = wanted == 0 ? 0 : unzReadCurrentFile(_unzFile, _input.data(), wanted);
  if (n <= 0) {
    _input.clear();
    return false;
  }
  _rawLeft -= uint64_t(n);
  _input.resize(n);
  if (_crypto) _crypto->decrypt(_input.data(), n);
  return true;
}

int ZipEntryReader::readRaw(char* buffer, unsigned size) {
  if (!_inflater) {  // stored
    if (_input.isEmpty() && !refill()) return 0;
    const int n = int(qMin<qsizetype>(size, _input.size()));
    memcpy(buffer, _input.constData(), size_t(n));
    _input.remove(0, n);
    return n;
  }
  if (_ended) return 0;
  _inflater->next_out = reinterpret_cast<Bytef*>(buffer);
  _inflater->avail_out = size;
  while (_inflater->avail_out == size) {
    if (_inflater->avail_in == 0) {
      // The input buffer is refilled only once inflate has taken all of it.
      if (!refill()) return -1;  // the raw data ended before the deflate stream did
      _inflater->next_in = reinterpret_cast<Bytef*>(_input.data());
      _inflater->avail_in = uInt(_input.size());
    }
    const int result = inflate(_inflater.get(), Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      _ended = true;
      break;
    }
    if (result != Z_OK) return -1;
  }
  return int(size - _inflater->avail_out);
}

bool ZipEntryReader::close() {
  if (!_open) return false;
  _open = false;
  if (_inflater) {
    inflateEnd(_inflater.get());
    _inflater.reset();
  }
  const int closed = unzCloseCurrentFile(_unzFile);
  if (_damaged) return false;
  if (_raw) return _crc == _expectedCrc && _size == _expectedSize;
  return closed != UNZ_CRCERROR;
}
