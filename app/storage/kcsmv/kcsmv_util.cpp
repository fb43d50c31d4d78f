// Memory, file and text helpers of the kcsmv library.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kcsmv_param.h"

namespace {

// Gives -1 for any other character, the terminating NUL included; the decoder relies on this to
// stop at an escape cut short.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// c is a single character without a terminator, so the precision limits the output to it, or to
// nothing for NUL.
void reportBadDigit(const char* where, char c) { std::printf("Bad %s:%.*s\n", where, c ? 1 : 0, &c); }

}  // namespace

extern "C" {

void* kcsmv_util_alloc(size_t count, size_t size, int flags) {
  // Bit 0 of flags asks for memory that is not cleared; without it calloc zero-fills and checks
  // the product itself.
  if (!(flags & 1)) return std::calloc(count, size);
  // malloc gets the finished product, so a wrapped one has to be refused first. Size 0 is tested
  // before it is used as a divisor.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return std::malloc(count * size);
}

void kcsmv_util_free(void* memory) { std::free(memory); }

FILE* kcsmv_util_fopen(const char* path, const char* mode) {
  return path && mode ? std::fopen(path, mode) : nullptr;
}

int64_t kcsmv_util_get_filesize(const char* path) {
  FILE* file = kcsmv_util_fopen(path, "rb");
  if (!file) return -1;
  struct stat status {};
  bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  std::fclose(file);
  return regular && status.st_size > 0 ? static_cast<int64_t>(status.st_size) : -1;
}

// "a%20b+c" becomes "a b c" and "%%" becomes "%". A bad escape ends the decoding and what came
// before is returned: "ab%4" gives "ab".
char* kcsmv_util_url_decode(const char* text) {
  if (!text) return nullptr;
  std::string decoded;
  for (const char* p = text; *p; ++p) {
    if (*p == '+') {
      decoded += ' ';
    } else if (*p != '%') {
      decoded += *p;
    } else if (p[1] == '%') {
      decoded += '%';
      ++p;
    } else {
      int high = hexValue(p[1]);
      if (high < 0) {
        reportBadDigit("Head", p[1]);
        break;
      }
      // p[2] is read only once p[1] is known to be a digit and so not the end of the text.
      int low = hexValue(p[2]);
      if (low < 0) {
        reportBadDigit("Tail", p[2]);
        break;
      }
      decoded += static_cast<char>(high * 16 + low);
      p += 2;
    }
  }
  // The copy is the caller's to free. It ends at the first NUL, so "a%00b" gives "a".
  return strdup(decoded.c_str());
}

char* kscmv_util_url_decode_internal(const char* text) { return kcsmv_util_url_decode(text); }

}  // extern "C"
