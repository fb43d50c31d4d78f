/*
 * Formats the request's text in two passes, one to measure and one to write, and hashes it with
 * the optional data.
 */
#include "RequestSignature.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "CMD5.h"

std::string RequestSignature(const unsigned char* data, int length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // Measuring uses up its list, so the writing pass needs its own.
  va_copy(measure, args);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::vector<char> text(size > 0 ? size + 1 : 1, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);

  char digest[CMD5::kHexDigestSize];
  CMD5().Encrypt(text.data(), data, data ? length : 0, digest);
  return digest;
}
