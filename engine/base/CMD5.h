// MD5 message digest (RFC 1321) and its 32-digit lower-case hex form, used to sign requests.
#pragma once

typedef unsigned char md5_byte_t;
typedef unsigned int md5_word_t;

struct md5_state_s {
  md5_word_t count[2];  // bit count of the input so far, low word first
  md5_word_t abcd[4];   // chaining words
  md5_byte_t buf[64];   // block being filled
};
typedef md5_state_s md5_state_t;

void md5_init(md5_state_t* state);
// A length of 0 or less adds nothing.
void md5_append(md5_state_t* state, const md5_byte_t* data, int length);
void md5_finish(md5_state_t* state, md5_byte_t digest[16]);

// Each call digests its input on a fresh state; `out` receives 32 hex digits and a NUL
// (33 bytes). Stateless, so one object may be used from several threads.
class CMD5 {
 public:
  static constexpr int kHexDigestSize = 33;

  CMD5() = default;
  virtual ~CMD5() = default;

  void Encrypt(const char* text, char* out);
  void Encrypt(const void* data, int length, char* out);
  // One digest over the text followed by `length` bytes of data.
  void Encrypt(const char* text, const void* data, int length, char* out);

  // Two digests over the same data behind two texts: outA receives what Encrypt(textA, data,
  // length, outA) would, outB the same for textB. One pass over the data runs both digests side
  // by side, in little more than the time of one. Stateless and thread-safe like the calls above.
  static void EncryptPair(const char* textA, const char* textB, const void* data, int length, char* outA,
                          char* outB);
};
