#include "zip/ZipEntryReader.h"

#include <minizip/unzip.h>

#include <cstring>

namespace {

constexpr unsigned kInputChunkSize = 16 * 1024;
constexpr uLong kEncryptedFlag = 1;
constexpr uLong kDataDescriptorFlag = 8;

}  // namespace

ZipEntryReader::ZipEntryReader(void* unzFile) : _unzFile(unzFile) {}

ZipEntryReader::~ZipEntryReader() {
  if (_open) close();
}

bool ZipEntryReader::open(const QByteArray& password) {
  unz_file_info info{};
  if (unzGetCurrentFileInfo(_unzFile, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  _expectedCrc = info.crc;
  _expectedSize = info.uncompressed_size;
  _encrypted = (info.flag & kEncryptedFlag) != 0;
  if (_encrypted) {
    if (password.isEmpty()) return false;
    // With a data descriptor the CRC is not known up front and the check byte comes from the time.
    const uint8_t checkByte =
        (info.flag & kDataDescriptorFlag) ? uint8_t(info.dosDate >> 8) : uint8_t(info.crc >> 24);
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile2(_unzFile, &method, &level, 1) != UNZ_OK) return false;
    _open = true;
    char header[ZipCrypto::kHeaderSize];
    _crypto.emplace(password);
    if (unzReadCurrentFile(_unzFile, header, sizeof header) != int(sizeof header) ||
        !_crypto->acceptsHeader(header, checkByte) || (method != 0 && method != Z_DEFLATED)) {
      _damaged = true;
      close();
      return false;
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
  _open = unzOpenCurrentFile(_unzFile) == UNZ_OK;
  return _open;
}

int ZipEntryReader::read(char* buffer, unsigned size) {
  if (!_open || _damaged) return -1;
  if (!_encrypted) {
    const int n = unzReadCurrentFile(_unzFile, buffer, size);
    if (n < 0) _damaged = true;
    return n;
  }
  const int n = readEncrypted(buffer, size);
  if (n < 0) {
    _damaged = true;
    return n;
  }
  _crc = crc32(_crc, reinterpret_cast<const Bytef*>(buffer), uInt(n));
  _size += uLong(n);
  return n;
}

bool ZipEntryReader::refill() {
  _input.resize(kInputChunkSize);
  const int n = unzReadCurrentFile(_unzFile, _input.data(), kInputChunkSize);
  if (n <= 0) {
    _input.clear();
    return false;
  }
  _input.resize(n);
  _crypto->decrypt(_input.data(), n);
  return true;
}

int ZipEntryReader::readEncrypted(char* buffer, unsigned size) {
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
  if (_encrypted) return _crc == _expectedCrc && _size == _expectedSize;
  return closed != UNZ_CRCERROR;
}
