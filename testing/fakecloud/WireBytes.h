// Little-endian reading and writing at fixed offsets of a packet, for the fake service's own
// codecs. Reads beyond the end yield zeros; callers check lengths before they trust a field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fakecloud {

class WireReader {
 public:
  WireReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit WireReader(const std::vector<uint8_t>& bytes) : WireReader(bytes.data(), bytes.size()) {}

  std::size_t size() const { return size_; }
  uint64_t Unsigned(std::size_t offset, int width) const {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | (offset + i < size_ ? data_[offset + i] : 0);
    return value;
  }
  uint8_t U8(std::size_t offset) const { return static_cast<uint8_t>(Unsigned(offset, 1)); }
  uint16_t U16(std::size_t offset) const { return static_cast<uint16_t>(Unsigned(offset, 2)); }
  uint32_t U32(std::size_t offset) const { return static_cast<uint32_t>(Unsigned(offset, 4)); }
  int32_t I32(std::size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  uint64_t U64(std::size_t offset) const { return Unsigned(offset, 8); }

  // 8-bit text of a char[width] field, up to its NUL or the field's end.
  std::string Text(std::size_t offset, std::size_t width) const {
    std::string out;
    for (std::size_t i = 0; i < width && offset + i < size_ && data_[offset + i] != 0; ++i)
      out.push_back(static_cast<char>(data_[offset + i]));
    return out;
  }
  // UTF-16 text of a field of units code units, up to its NUL or the field's end.
  std::u16string Wide(std::size_t offset, std::size_t units) const {
    std::u16string out;
    for (std::size_t i = 0; i < units; ++i) {
      char16_t unit = U16(offset + 2 * i);
      if (unit == 0) break;
      out.push_back(unit);
    }
    return out;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
};

class WireWriter {
 public:
  explicit WireWriter(std::size_t size = 0) : bytes_(size, 0) {}

  std::vector<uint8_t>& bytes() { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

  void Unsigned(std::size_t offset, uint64_t value, int width) {
    Grow(offset + width);
    for (int i = 0; i < width; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void U8(std::size_t offset, uint8_t value) { Unsigned(offset, value, 1); }
  void U16(std::size_t offset, uint16_t value) { Unsigned(offset, value, 2); }
  void U32(std::size_t offset, uint32_t value) { Unsigned(offset, value, 4); }
  void I32(std::size_t offset, int32_t value) { Unsigned(offset, static_cast<uint32_t>(value), 4); }
  void U64(std::size_t offset, uint64_t value) { Unsigned(offset, value, 8); }

  // Writes at most width - 1 bytes of text; the field's remaining bytes stay zero.
  void Text(std::size_t offset, const std::string& text, std::size_t width) {
    Grow(offset + width);
    for (std::size_t i = 0; i < text.size() && i + 1 < width; ++i)
      bytes_[offset + i] = static_cast<uint8_t>(text[i]);
  }
  // Writes at most units - 1 code units; the field's remaining bytes stay zero.
  void Wide(std::size_t offset, const std::u16string& text, std::size_t units) {
    Grow(offset + 2 * units);
    for (std::size_t i = 0; i < text.size() && i + 1 < units; ++i) U16(offset + 2 * i, text[i]);
  }
  // Appends raw code units without a terminator.
  void AppendUnits(const std::u16string& text) {
    std::size_t offset = bytes_.size();
    for (std::size_t i = 0; i < text.size(); ++i) U16(offset + 2 * i, text[i]);
  }
  void Append(const std::vector<uint8_t>& more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }

 private:
  void Grow(std::size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
  }
  std::vector<uint8_t> bytes_;
};

}  // namespace fakecloud
