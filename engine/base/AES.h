// AES block cipher (FIPS-197, 128/192/256-bit keys) with a streaming interface in ECB, CBC,
// OFB and CFB (128-bit feedback) modes, and the hex-text encryption of the engine's tokens
// on top of it (CBC, padded, the fixed IV). No function allocates memory.
#pragma once

constexpr int AES_BLOCK_LEN = 16;
constexpr int AES_MAX_ROUND_KEY_WORDS = 60;  // 4 * (14 rounds + 1)

constexpr int AES_MODE_ECB = 1;
constexpr int AES_MODE_CBC = 2;
constexpr int AES_MODE_OFB = 3;
constexpr int AES_MODE_CFB = 4;

// Padding 2 fills a last partial block (or adds a whole block) with zero bytes on encryption;
// on decryption a last byte p of 1..16 repeated p times is stripped, a last byte 0 keeps the
// block whole.
constexpr int AES_PAD_NONE = 1;
constexpr int AES_PAD_ZERO = 2;

constexpr int AES_SUCCESS = 0;
constexpr int AES_ERR_INVALID_MODE = 0x1001;     // bad mode/padding, or output buffer == input buffer
constexpr int AES_ERR_INVALID_KEY_LEN = 0x1002;  // key not 16, 24 or 32 bytes
constexpr int AES_ERR_PAD_CHECK = 0x1003;        // reported as output length 16 - 0x1003
constexpr int AES_ERR_DATA_LEN = 0x1004;         // unpadded encryption ended with a partial block
constexpr int AES_ERR_CIPHER_LEN = 0x1005;       // decryption ended with a partial block

struct AES_ALG_INFO {
  int ModeID;
  int PadType;
  unsigned char IV[AES_BLOCK_LEN];
  unsigned char ChainVar[AES_BLOCK_LEN];
  unsigned char Buffer[AES_BLOCK_LEN];
  unsigned int BufLen;
  unsigned int KeyWords;  // 4, 6 or 8: 10, 12 or 14 rounds
  unsigned int RoundKey[AES_MAX_ROUND_KEY_WORDS];
};

// Keys of the two tokens the servers hand out (the key characters followed by NULs) and
// their shared IV.
extern const unsigned char AES_SNACK_KEY[AES_BLOCK_LEN];
extern const unsigned char AES_JUICE_KEY[AES_BLOCK_LEN];
extern const unsigned char AES_IV[AES_BLOCK_LEN];

// A null iv sets 16 zero bytes. No checks here: they come with the first update.
void AES_SetAlgInfo(int mode, int padding, const unsigned char* iv, AES_ALG_INFO* info);

int AES_EncKeySchedule(const unsigned char* key, unsigned int keyLength, AES_ALG_INFO* info);
int AES_DecKeySchedule(const unsigned char* key, unsigned int keyLength, AES_ALG_INFO* info);

int AES_EncInit(AES_ALG_INFO* info);
int AES_DecInit(AES_ALG_INFO* info);

// Whole blocks go to out (which must not be `in`), the rest stays buffered. Decryption always
// keeps the last whole block back for the final step. *outLength receives the bytes written.
int AES_EncUpdate(AES_ALG_INFO* info, const unsigned char* in, unsigned int inLength, unsigned char* out,
                  int* outLength);
int AES_DecUpdate(AES_ALG_INFO* info, const unsigned char* in, unsigned int inLength, unsigned char* out,
                  int* outLength);

// A failed padding check on decryption returns AES_SUCCESS with the negative output length
// 16 - AES_ERR_PAD_CHECK; callers treat a negative length as failure.
int AES_EncFinal(AES_ALG_INFO* info, unsigned char* out, int* outLength);
int AES_DecFinal(AES_ALG_INFO* info, unsigned char* out, int* outLength);

// One block in place with the schedule expanded into info.
void AES_Encrypt(const AES_ALG_INFO* info, unsigned char* block);
void AES_Decrypt(const AES_ALG_INFO* info, unsigned char* block);

// The longest hex text nAESDecrypt takes: its plain text plus two NULs fits in 1024 bytes.
constexpr int AES_MAX_HEX_TEXT = 2040;

// Decrypts hex text (CBC, padded, AES_IV, 16-byte key) into out, which receives the plain text
// and two NULs (callers give 1024 bytes). Returns 0; -1 for a bad key or a text longer than
// AES_MAX_HEX_TEXT; -2 when initialisation fails; -3 when an update fails; -4 when the final
// step fails, e.g. a wrong key or a cipher text that is not whole blocks.
int nAESDecrypt(const unsigned char* key, const char* hexText, char* out, int hexLength);

// Encrypts textLength bytes (CBC, padded, AES_IV, 16-byte key) and writes upper-case hex with a
// NUL: 32 * (textLength / 16 + 1) digits. Returns 0 or -1.
int nAESEncrypt(const unsigned char* key, const char* text, char* out, int textLength);

// 2 * count upper-case hex digits of in[start...] and a NUL.
void ToHex(const unsigned char* in, int start, int count, char* out);
// Bytes of a hex text (an odd length makes the first digit a byte of its own), NUL-terminated;
// returns the byte count. A non-hex character reads as 0.
int FromHex(const char* text, unsigned char* out, int length);
int fromDigit(char c);
