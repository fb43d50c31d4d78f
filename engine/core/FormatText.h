// printf into a std::string.
#pragma once

#include <cstdio>
#include <string>

// Formats twice: a pass without a buffer measures, the second writes. An encoding error and an
// empty result both return an empty string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return std::string();
  // The extra byte takes snprintf's NUL and is cut off below: "abc" needs 4.
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}
