// Fixed-size text fields of the engine's packets: 8-bit texts in char[n] and UTF-16 texts in
// arrays of 260 code units, both NUL-terminated inside the field and zero-filled after the text.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "ListingRecords.h"

// Copies text up to its NUL, at most size - 1 bytes, and zero-fills the rest of the field.
inline void PutText(char* field, std::size_t size, const char* text) {
  std::memset(field, 0, size);
  if (!text || size == 0) return;
  std::size_t length = strnlen(text, size - 1);
  std::memcpy(field, text, length);
}

// Copies text up to its NUL, at most units - 1 code units, and zero-fills the rest of the field.
inline void PutWideText(char16_t* field, std::size_t units, const char16_t* text) {
  std::memset(field, 0, units * sizeof(char16_t));
  if (!text || units == 0) return;
  for (std::size_t i = 0; i + 1 < units && text[i] != 0; ++i) field[i] = text[i];
}

template <std::size_t N>
void PutText(char (&field)[N], const char* text) {
  PutText(field, N, text);
}

template <std::size_t N>
void PutWideText(char16_t (&field)[N], const char16_t* text) {
  PutWideText(field, N, text);
}

template <std::size_t N>
void PutWideText(char16_t (&field)[N], const std::u16string& text) {
  PutWideText(field, N, text.c_str());
}

// The text of a field that may lack its terminator (a peer's bytes): stops at the field's end.
template <std::size_t N>
std::string GetText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <std::size_t N>
std::u16string GetWideText(const char16_t (&field)[N]) {
  std::size_t length = 0;
  while (length < N && field[length] != 0) ++length;
  return std::u16string(field, length);
}
