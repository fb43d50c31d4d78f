/*
 * Implements AES for 16, 24 and 32-byte keys in ECB, CBC, OFB and CFB mode, as a streaming
 * interface and as two one-call helpers that exchange ciphertext as hex text. A context goes
 * through a fixed order: AES_SetAlgInfo, a key schedule, Init, any number of Updates, then Final.
 * What must survive between calls lives in AES_ALG_INFO: the round keys, the chaining value and a
 * buffer for input that does not yet make up a block. Update and Final pass blocks to
 * processBlock, which applies the mode around AES_Encrypt or AES_Decrypt. The substitution tables
 * are computed at compile time.
 */
#include "AES.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "KcSecrets.h"

// The key fields hold the configured characters followed by NUL bytes.
#define KC_KEY_FIELD(text)                                                                                  \
  {                                                                                                         \
    (unsigned char)(text)[0], (unsigned char)(text)[1], (unsigned char)(text)[2], (unsigned char)(text)[3], \
        (unsigned char)(text)[4], (unsigned char)(text)[5], (unsigned char)(text)[6],                       \
        (unsigned char)(text)[7], (unsigned char)(text)[8], (unsigned char)(text)[9],                       \
        (unsigned char)(text)[10], (unsigned char)(text)[11], (unsigned char)(text)[12],                    \
        (unsigned char)(text)[13], (unsigned char)(text)[14], (unsigned char)(text)[15]                     \
  }
// Appended to a key literal so that indexes up to 15 exist however short the key is: "abc" becomes
// those three characters and 13 zero bytes.
#define KC_NUL16 "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"

// sizeof counts the literal's closing NUL, hence the + 1: 16 characters pass, while 17 stop the
// build instead of being cut silently.
static_assert(sizeof(KC_AES_SNACK_KEY) <= AES_BLOCK_LEN + 1 &&
              sizeof(KC_AES_JUICE_KEY) <= AES_BLOCK_LEN + 1 && sizeof(KC_AES_IV) <= AES_BLOCK_LEN + 1);
// A const at namespace scope is private to its source file by default; extern makes these three
// visible to others.
extern const unsigned char AES_SNACK_KEY[AES_BLOCK_LEN] = KC_KEY_FIELD(KC_AES_SNACK_KEY KC_NUL16);
extern const unsigned char AES_JUICE_KEY[AES_BLOCK_LEN] = KC_KEY_FIELD(KC_AES_JUICE_KEY KC_NUL16);
extern const unsigned char AES_IV[AES_BLOCK_LEN] = KC_KEY_FIELD(KC_AES_IV KC_NUL16);

namespace {

using Bytes256 = std::array<uint8_t, 256>;

// Multiplies by 2 in GF(2^8). When the top bit falls out, 0x1b folds it back in: 0x57 gives 0xae,
// and 0xae gives 0x5c ^ 0x1b = 0x47.
constexpr uint8_t xtime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Adds up `a` times each set bit of `b`, doubling `a` per step. For 0x57 times 0x13 the set bits
// 0, 1 and 4 contribute 0x57 ^ 0xae ^ 0x07 = 0xfe.
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1, a = xtime(a))
    if (b & 1) product ^= a;
  return product;
}

constexpr uint8_t rotl8(uint8_t x, int n) { return uint8_t((x << n) | (x >> (8 - n))); }

// S-box: multiplicative inverse in GF(2^8) (x^254) followed by the affine map.
constexpr Bytes256 makeSbox() {
  Bytes256 box{};
  for (int x = 0; x < 256; ++x) {
    uint8_t inverse = 1;
    // Nonzero elements satisfy x^255 = 1, so x^254 is the inverse. Zero has none and stays 0,
    // which gives it the entry 0x63.
    for (int i = 0; i < 254; ++i) inverse = gmul(inverse, uint8_t(x));
    if (x == 0) inverse = 0;
    box[x] = uint8_t(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^ rotl8(inverse, 3) ^ rotl8(inverse, 4) ^
                     0x63);
  }
  return box;
}

// Works because the box is a permutation: each slot of the result is written exactly once.
constexpr Bytes256 invert(const Bytes256& box) {
  Bytes256 inverse{};
  for (int x = 0; x < 256; ++x) inverse[box[x]] = uint8_t(x);
  return inverse;
}

constexpr Bytes256 kSbox = makeSbox();
constexpr Bytes256 kInvSbox = invert(kSbox);
// Checks two known entries at build time: 0x00 covers the case without an inverse, 0x53 an
// ordinary one.
static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xed);

using State = unsigned char[AES_BLOCK_LEN];  // column-major: byte r of column c at 4c + r

// A round key word holds its first byte on top: 0x01020304 puts 0x01 into row 0 of its column and
// 0x04 into row 3. AES_EncKeySchedule packs the words the same way.
void addRoundKey(unsigned char* state, const unsigned int* words) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) state[4 * c + r] ^= uint8_t(words[c] >> (24 - 8 * r));
}

void subBytes(unsigned char* state, const Bytes256& box) {
  for (int i = 0; i < AES_BLOCK_LEN; ++i) state[i] = box[state[i]];
}

// Row r moves left by r columns (right for the inverse).
void shiftRows(unsigned char* state, bool inverse) {
  // The copy is needed because a row's source columns would otherwise be overwritten before they
  // are read.
  State copy;
  std::memcpy(copy, state, AES_BLOCK_LEN);
  for (int c = 0; c < 4; ++c)
    for (int r = 1; r < 4; ++r) {
      // Going forward, column 3 of row 1 takes from (3 + 1) % 4 = 0; in the inverse, column 0 of
      // row 1 takes from 3. The + 4 keeps the remainder from going negative.
      int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
      state[4 * c + r] = copy[4 * from + r];
    }
}

// `matrix` is just the first row; each further row is the one above rotated right by one. For
// kMix, row 1 is thus 1, 2, 3, 1.
void mixColumns(unsigned char* state, const uint8_t (&matrix)[4]) {
  for (int c = 0; c < 4; ++c) {
    unsigned char* column = state + 4 * c;
    uint8_t in[4] = {column[0], column[1], column[2], column[3]};
    for (int r = 0; r < 4; ++r)
      column[r] = gmul(in[0], matrix[(4 - r) % 4]) ^ gmul(in[1], matrix[(5 - r) % 4]) ^
                  gmul(in[2], matrix[(6 - r) % 4]) ^ gmul(in[3], matrix[(7 - r) % 4]);
  }
}

constexpr uint8_t kMix[4] = {2, 3, 1, 1};
constexpr uint8_t kInvMix[4] = {14, 11, 13, 9};

// Gives 10, 12 or 14 rounds for 4, 6 or 8 key words. KeyWords comes from the key schedule, which
// must therefore have run first.
int rounds(const AES_ALG_INFO* info) { return int(info->KeyWords) + 6; }

// Tests against the two ends of each range, so a mode or padding added outside them is refused
// until this changes.
bool validSettings(const AES_ALG_INFO* info) {
  return info->ModeID >= AES_MODE_ECB && info->ModeID <= AES_MODE_CFB && info->PadType >= AES_PAD_NONE &&
         info->PadType <= AES_PAD_ZERO;
}

void xorInto(unsigned char* target, const unsigned char* a, const unsigned char* b, unsigned int length) {
  for (unsigned int i = 0; i < length; ++i) target[i] = a[i] ^ b[i];
}

// Processes `length` bytes (16, or fewer for the last piece in OFB and CFB) from src to dst
// under the context's mode, updating its chaining value.
void processBlock(AES_ALG_INFO* info, bool encrypt, const unsigned char* src, unsigned char* dst,
                  unsigned int length) {
  State block;
  switch (info->ModeID) {
    case AES_MODE_ECB:
      // ECB and CBC take a whole block whatever `length` says; OFB and CFB honour it.
      std::memcpy(block, src, AES_BLOCK_LEN);
      encrypt ? AES_Encrypt(info, block) : AES_Decrypt(info, block);
      std::memcpy(dst, block, AES_BLOCK_LEN);
      break;
    case AES_MODE_CBC:
      if (encrypt) {
        xorInto(block, src, info->ChainVar, AES_BLOCK_LEN);
        AES_Encrypt(info, block);
        std::memcpy(info->ChainVar, block, AES_BLOCK_LEN);
        std::memcpy(dst, block, AES_BLOCK_LEN);
      } else {
        std::memcpy(block, src, AES_BLOCK_LEN);
        AES_Decrypt(info, block);
        // The old chaining value has to be used before the next line replaces it with this
        // ciphertext block.
        xorInto(block, block, info->ChainVar, AES_BLOCK_LEN);
        std::memcpy(info->ChainVar, src, AES_BLOCK_LEN);
        std::memcpy(dst, block, AES_BLOCK_LEN);
      }
      break;
    case AES_MODE_OFB:
      // The chaining value is encrypted in place and is itself the key stream, so both directions
      // are the same operation.
      AES_Encrypt(info, info->ChainVar);
      xorInto(dst, src, info->ChainVar, length);
      break;
    case AES_MODE_CFB:
      std::memcpy(block, info->ChainVar, AES_BLOCK_LEN);
      // CFB runs the forward cipher in both directions; they differ in which side holds the
      // ciphertext that becomes the next chaining value. A short piece replaces just the start of
      // that value, so it has to be the last one.
      AES_Encrypt(info, block);
      if (encrypt) {
        xorInto(dst, src, block, length);
        std::memcpy(info->ChainVar, dst, length);
      } else {
        // Saving the ciphertext before writing dst keeps it intact even if both point to the same
        // bytes.
        std::memcpy(info->ChainVar, src, length);
        xorInto(dst, src, block, length);
      }
      break;
  }
}

// Feeds input through the buffer; `keep` is the number of bytes that must stay buffered at least
// (1 for decryption, which holds back the last whole block, 0 for encryption).
int update(AES_ALG_INFO* info, bool encrypt, const unsigned char* in, unsigned int inLength,
           unsigned char* out, int* outLength) {
  *outLength = 0;
  if (!validSettings(info)) return AES_ERR_INVALID_MODE;
  const unsigned int keep = encrypt ? 0 : 1;
  // Summed in 64 bits so that a large inLength cannot wrap around and pass for a short input.
  const unsigned long long total = (unsigned long long)info->BufLen + inLength;
  // Sixteen bytes into an empty buffer are encrypted at once, but in decryption 16 < 17 and they
  // wait: they may be the last block, whose padding Final has to examine.
  if (total < AES_BLOCK_LEN + keep) {
    std::memcpy(info->Buffer + info->BufLen, in, inLength);
    info->BufLen = unsigned(total);
    return AES_SUCCESS;
  }
  // In place, a block completed from the buffer would overwrite input not yet read. Just equal
  // pointers are caught, so callers must keep other overlaps apart.
  if (out == in) return AES_ERR_INVALID_MODE;

  unsigned int written = 0;
  if (info->BufLen) {
    // With 5 bytes buffered and 30 arriving for decryption, 11 complete the block and 19 remain;
    // the loop takes 16 and 3 stay buffered. A buffer that is already full, as decryption can
    // leave it, gives a fill of 0.
    unsigned int fill = AES_BLOCK_LEN - info->BufLen;
    std::memcpy(info->Buffer + info->BufLen, in, fill);
    processBlock(info, encrypt, info->Buffer, out, AES_BLOCK_LEN);
    in += fill;
    inLength -= fill;
    written = AES_BLOCK_LEN;
    info->BufLen = 0;
  }
  while (inLength >= AES_BLOCK_LEN + keep) {
    processBlock(info, encrypt, in, out + written, AES_BLOCK_LEN);
    in += AES_BLOCK_LEN;
    inLength -= AES_BLOCK_LEN;
    written += AES_BLOCK_LEN;
  }
  std::memcpy(info->Buffer, in, inLength);
  info->BufLen = inLength;
  *outLength = int(written);
  return AES_SUCCESS;
}

// OFB and CFB end with what is buffered, through one more key-stream block, whatever the padding.
int streamFinal(AES_ALG_INFO* info, bool encrypt, unsigned char* out, int* outLength) {
  // The output is as long as the buffered input, so these modes keep the length of the message. An
  // empty buffer writes nothing.
  processBlock(info, encrypt, info->Buffer, out, info->BufLen);
  *outLength = int(info->BufLen);
  info->BufLen = 0;
  return AES_SUCCESS;
}

int blockEncFinal(AES_ALG_INFO* info, unsigned char* out, int* outLength) {
  if (info->PadType == AES_PAD_NONE) {
    // Without padding the message has to end on a block boundary, and a remainder is an error.
    if (info->BufLen) return AES_ERR_DATA_LEN;
    return AES_SUCCESS;
  }
  // Five buffered bytes get 11 zeros. An empty buffer still yields a whole block of zeros, so 16
  // bytes of input become 32 of output.
  std::memset(info->Buffer + info->BufLen, 0, AES_BLOCK_LEN - info->BufLen);
  processBlock(info, true, info->Buffer, out, AES_BLOCK_LEN);
  info->BufLen = 0;
  *outLength = AES_BLOCK_LEN;
  return AES_SUCCESS;
}

int blockDecFinal(AES_ALG_INFO* info, unsigned char* out, int* outLength) {
  if (info->BufLen == 0) return AES_SUCCESS;
  // A partly filled buffer means that the ciphertext was not a multiple of 16 bytes.
  if (info->BufLen != AES_BLOCK_LEN) return AES_ERR_CIPHER_LEN;
  processBlock(info, false, info->Buffer, out, AES_BLOCK_LEN);
  info->BufLen = 0;
  if (info->PadType == AES_PAD_NONE) {
    *outLength = AES_BLOCK_LEN;
  } else if (info->PadType == AES_PAD_ZERO) {
    // The last byte is taken as a pad count, and that many closing bytes must equal it: three
    // bytes of 3 leave 13. A last byte of 0 removes nothing, so all 16 bytes count. Padding errors
    // are not returned as a status but subtracted from the block length in *outLength, so callers
    // must examine the length as well.
    const unsigned int pad = out[AES_BLOCK_LEN - 1];
    bool valid = pad <= AES_BLOCK_LEN;
    for (unsigned int i = AES_BLOCK_LEN - pad; valid && i < AES_BLOCK_LEN; ++i) valid = out[i] == pad;
    *outLength = valid ? int(AES_BLOCK_LEN - pad) : AES_BLOCK_LEN - AES_ERR_PAD_CHECK;
  } else {
    *outLength = AES_BLOCK_LEN - AES_ERR_INVALID_MODE;
  }
  return AES_SUCCESS;
}

}  // namespace

// Stores mode and padding unchecked; Update and AES_EncFinal test them later. A null iv stands for
// 16 zero bytes.
void AES_SetAlgInfo(int mode, int padding, const unsigned char* iv, AES_ALG_INFO* info) {
  info->ModeID = mode;
  info->PadType = padding;
  if (iv)
    std::memcpy(info->IV, iv, AES_BLOCK_LEN);
  else
    std::memset(info->IV, 0, AES_BLOCK_LEN);
}

int AES_EncKeySchedule(const unsigned char* key, unsigned int keyLength, AES_ALG_INFO* info) {
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) return AES_ERR_INVALID_KEY_LEN;
  const unsigned int nk = keyLength / 4;
  info->KeyWords = nk;
  // The key fills the first nk words, top byte first; each later word is derived from the one
  // before it and the one nk places back.
  unsigned int* w = info->RoundKey;
  for (unsigned int i = 0; i < nk; ++i)
    w[i] = unsigned(key[4 * i]) << 24 | unsigned(key[4 * i + 1]) << 16 | unsigned(key[4 * i + 2]) << 8 |
           key[4 * i + 3];
  auto subWord = [](unsigned int x) {
    return unsigned(kSbox[x >> 24]) << 24 | unsigned(kSbox[(x >> 16) & 0xff]) << 16 |
           unsigned(kSbox[(x >> 8) & 0xff]) << 8 | kSbox[x & 0xff];
  };
  uint8_t rcon = 1;
  // Four words for each round and four more for the first key addition: 44, 52 or 60 in all.
  const unsigned int total = 4 * (nk + 7);
  for (unsigned int i = nk; i < total; ++i) {
    unsigned int temp = w[i - 1];
    if (i % nk == 0) {
      // Rotates the word left by one byte, substitutes it and adds the round constant on top. The
      // constant doubles each time through xtime, so 0x80 is followed by 0x1b and 0x36.
      temp = subWord(temp << 8 | temp >> 24) ^ unsigned(rcon) << 24;
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Applies to 32-byte keys alone, which get a second substitution halfway through each group
      // of eight words.
      temp = subWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  return AES_SUCCESS;
}

// The inverse cipher runs the encryption schedule backwards.
int AES_DecKeySchedule(const unsigned char* key, unsigned int keyLength, AES_ALG_INFO* info) {
  return AES_EncKeySchedule(key, keyLength, info);
}

int AES_EncInit(AES_ALG_INFO* info) {
  info->BufLen = 0;
  // The IV is kept apart from the running value, so another Init starts a new message without
  // repeating the key schedule. It reads ModeID and IV, so AES_SetAlgInfo must come first.
  if (info->ModeID != AES_MODE_ECB) std::memcpy(info->ChainVar, info->IV, AES_BLOCK_LEN);
  return AES_SUCCESS;
}

int AES_DecInit(AES_ALG_INFO* info) { return AES_EncInit(info); }

int AES_EncUpdate(AES_ALG_INFO* info, const unsigned char* in, unsigned int inLength, unsigned char* out,
                  int* outLength) {
  return update(info, true, in, inLength, out, outLength);
}

int AES_DecUpdate(AES_ALG_INFO* info, const unsigned char* in, unsigned int inLength, unsigned char* out,
                  int* outLength) {
  return update(info, false, in, inLength, out, outLength);
}

int AES_EncFinal(AES_ALG_INFO* info, unsigned char* out, int* outLength) {
  *outLength = 0;
  if (!validSettings(info)) return AES_ERR_INVALID_MODE;
  if (info->ModeID == AES_MODE_ECB || info->ModeID == AES_MODE_CBC)
    return blockEncFinal(info, out, outLength);
  return streamFinal(info, true, out, outLength);
}

int AES_DecFinal(AES_ALG_INFO* info, unsigned char* out, int* outLength) {
  *outLength = 0;
  // Padding is not checked here; blockDecFinal reports an unknown type through the length.
  switch (info->ModeID) {
    case AES_MODE_ECB:
    case AES_MODE_CBC:
      return blockDecFinal(info, out, outLength);
    case AES_MODE_OFB:
    case AES_MODE_CFB:
      return streamFinal(info, false, out, outLength);
    default:
      return AES_ERR_INVALID_MODE;
  }
}

void AES_Encrypt(const AES_ALG_INFO* info, unsigned char* block) {
  const int nr = rounds(info);
  addRoundKey(block, info->RoundKey);
  for (int round = 1; round <= nr; ++round) {
    subBytes(block, kSbox);
    shiftRows(block, false);
    // The last round leaves out the column mixing, and AES_Decrypt relies on this when it begins
    // without undoing one.
    if (round != nr) mixColumns(block, kMix);
    addRoundKey(block, info->RoundKey + 4 * round);
  }
}

void AES_Decrypt(const AES_ALG_INFO* info, unsigned char* block) {
  const int nr = rounds(info);
  // Undoes encryption from the last round key backwards. The columns are unmixed after the key is
  // added because encryption mixed them before adding it. Round 0 adds the key that encryption
  // started with, where no mixing took place.
  addRoundKey(block, info->RoundKey + 4 * nr);
  for (int round = nr - 1; round >= 0; --round) {
    shiftRows(block, true);
    subBytes(block, kInvSbox);
    addRoundKey(block, info->RoundKey + 4 * round);
    if (round != 0) mixColumns(block, kInvMix);
  }
}

// Decrypts hex text in CBC mode with a 16-byte key and the fixed AES_IV. Returns 0, or -1 for bad
// arguments or key setup, -2 for Init, -3 for Update and -4 for Final.
int nAESDecrypt(const unsigned char* key, const char* hexText, char* out, int hexLength) {
  if (!key || !hexText || !out || hexLength < 0 || hexLength > AES_MAX_HEX_TEXT) return -1;
  // The text may end before hexLength, which serves as an upper limit.
  hexLength = int(strnlen(hexText, size_t(hexLength)));
  // The two spare bytes cover the extra byte of an odd digit count and the zero that FromHex
  // writes behind the data.
  unsigned char cipher[AES_MAX_HEX_TEXT / 2 + 2];
  const int cipherLength = FromHex(hexText, cipher, hexLength);

  AES_ALG_INFO info;
  AES_SetAlgInfo(AES_MODE_CBC, AES_PAD_ZERO, AES_IV, &info);
  if (AES_DecKeySchedule(key, AES_BLOCK_LEN, &info) != AES_SUCCESS) return -1;
  if (AES_DecInit(&info) != AES_SUCCESS) return -2;

  constexpr int kChunk = 1024;
  // Leaves an empty string if the first Update fails. `out` must therefore hold 8 bytes even when
  // there is nothing to decrypt.
  std::memset(out, 0, 8);
  unsigned char* plain = reinterpret_cast<unsigned char*>(out);
  int written = 0;
  for (int offset = 0; offset < cipherLength; offset += kChunk) {
    const int chunk = cipherLength - offset < kChunk ? cipherLength - offset : kChunk;
    int length = 0;
    // Output lags behind input by the block held back: for 2048 bytes the calls write 1008 and
    // 1024, and Final handles the last 16. Hence `written` and `offset` are counted separately.
    if (AES_DecUpdate(&info, cipher + offset, unsigned(chunk), plain + written, &length) != AES_SUCCESS ||
        length < 0)
      return -3;
    written += length;
    out[written] = '\0';
  }
  int length = 0;
  if (AES_DecFinal(&info, plain + written, &length) != AES_SUCCESS || length < 0) return -4;
  written += length;
  out[written] = '\0';
  // Two NULs close the text, so `out` needs room for two bytes beyond the plaintext.
  out[written + 1] = '\0';
  return 0;
}

// Encrypts in CBC mode to upper-case hex. Because of the closing pad block, `out` needs
// (textLength / 16 + 1) * 32 + 1 characters: 33 for 5 bytes, 65 for 16. A null text is accepted
// with length 0.
int nAESEncrypt(const unsigned char* key, const char* text, char* out, int textLength) {
  if (!key || !out || textLength < 0 || (!text && textLength > 0)) return -1;
  AES_ALG_INFO info;
  AES_SetAlgInfo(AES_MODE_CBC, AES_PAD_ZERO, AES_IV, &info);
  if (AES_EncKeySchedule(key, AES_BLOCK_LEN, &info) != AES_SUCCESS || AES_EncInit(&info) != AES_SUCCESS)
    return -1;

  // A multiple of the block size, so no input stays buffered between full chunks.
  constexpr int kChunk = 1024;
  unsigned char cipher[kChunk + AES_BLOCK_LEN];
  const unsigned char* input = reinterpret_cast<const unsigned char*>(text);
  out[0] = '\0';
  char* hex = out;
  for (int offset = 0; offset < textLength; offset += kChunk) {
    const int chunk = textLength - offset < kChunk ? textLength - offset : kChunk;
    int length = 0;
    if (AES_EncUpdate(&info, input + offset, unsigned(chunk), cipher, &length) != AES_SUCCESS) return -1;
    ToHex(cipher, 0, length, hex);
    // Moves onto the NUL that ToHex just wrote, which the next piece overwrites.
    hex += 2 * length;
  }
  int length = 0;
  if (AES_EncFinal(&info, cipher, &length) != AES_SUCCESS) return -1;
  ToHex(cipher, 0, length, hex);
  return 0;
}

// Writes 2 * count + 1 characters; a count of 0 still writes the closing NUL.
void ToHex(const unsigned char* in, int start, int count, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    out[2 * i] = kDigits[in[start + i] >> 4];
    out[2 * i + 1] = kDigits[in[start + i] & 0x0f];
  }
  out[2 * count] = '\0';
}

int FromHex(const char* text, unsigned char* out, int length) {
  int count = 0;
  int i = 0;
  // An odd digit count makes the first digit a byte of its own: "ABC" becomes 0x0A, 0xBC.
  if (length % 2) out[count++] = uint8_t(fromDigit(text[i++]));
  for (; i + 1 < length; i += 2) out[count++] = uint8_t(fromDigit(text[i]) << 4 | fromDigit(text[i + 1]));
  // This zero is not part of the returned count, but `out` needs room for it.
  out[count] = 0;
  return count;
}

int fromDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Other characters count as 0, so malformed text is decoded without an error being reported.
  return 0;
}
