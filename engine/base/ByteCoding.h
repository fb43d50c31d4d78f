// Fixed-width values and packed records at byte offsets of packets, files and streams, in this
// machine's byte order: every packet and file of the engine is little-endian, as is the machine.
// The readers copy, so the bytes need no alignment. Texts inside records have PacketText.h.
//
// Thread safety: free functions over the caller's bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

template <typename T>
concept FixedWidth = std::is_trivially_copyable_v<T>;

// A byte container with contiguous storage: std::vector<uint8_t>, std::vector<char>, std::string.
template <typename Bytes>
concept ByteBuffer = requires(Bytes& bytes) {
  bytes.data();
  bytes.size();
};

// The value at offset; the caller has checked that its bytes are there.
template <FixedWidth T>
T GetFixed(const void* bytes, std::size_t offset = 0) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(bytes) + offset, sizeof value);
  return value;
}

// The value at offset of a buffer; zero when the buffer ends before the value does.
template <FixedWidth T, ByteBuffer Bytes>
T GetFixed(const Bytes& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The value at offset of a record of size bytes, of which only the bytes before size are read:
// the rest of the value is zero (a record shorter than the newest layout of its type).
template <FixedWidth T>
T GetFixedPrefix(const void* bytes, std::size_t size, std::size_t offset = 0) {
  T value{};
  if (offset < size)
    std::memcpy(&value, static_cast<const unsigned char*>(bytes) + offset,
                std::min(sizeof value, size - offset));
  return value;
}

// The same over a whole buffer: the record at offset, bytes the buffer lacks reading as zero.
template <FixedWidth T, ByteBuffer Bytes>
T GetFixedPrefix(const Bytes& bytes, std::size_t offset = 0) {
  return GetFixedPrefix<T>(bytes.data(), bytes.size(), offset);
}

// Writes the value at offset; the caller has made room for it.
template <FixedWidth T>
void PutFixed(void* bytes, std::size_t offset, const T& value) {
  std::memcpy(static_cast<unsigned char*>(bytes) + offset, &value, sizeof value);
}

template <FixedWidth T, ByteBuffer Bytes>
void PutFixed(Bytes& bytes, std::size_t offset, const T& value) {
  PutFixed(bytes.data(), offset, value);
}

// Appends the value's bytes to a growing packet.
template <FixedWidth T, ByteBuffer Bytes>
void AppendFixed(Bytes& bytes, const T& value) {
  const auto* first = reinterpret_cast<const typename Bytes::value_type*>(&value);
  bytes.insert(bytes.end(), first, first + sizeof value);
}

// The value's bytes, as a text of sizeof(T) bytes.
template <FixedWidth T>
std::string FixedBytes(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads the value's bytes from a stream: false when the stream ends first.
template <FixedWidth T>
bool ReadFixed(std::istream& in, T& value) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

template <FixedWidth T>
void WriteFixed(std::ostream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}
