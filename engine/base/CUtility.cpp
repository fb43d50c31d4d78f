/*
 * Implements the engine's shared static helpers on top of POSIX calls, the standard library and
 * the engine's AES, MD5 and CRC classes. A signature check runs through a chain: the variadic
 * entry points hand their arguments to verifyAuthV, which decodes the token through DecSnackData,
 * rebuilds the signed text and compares MD5 digests. Token decoding itself decrypts hex text and
 * cuts the result into fields at '|'. State shared between threads is held in atomics, while the
 * random generator and the last decoded token are kept per thread, so neither needs a lock.
 * Failures come back as return values such as 0, -1, an empty string or a fallback address.
 */
#include "CUtility.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "AES.h"
#include "CMD5.h"
#include "CSysLog.h"
#include "Crc32Fold.h"
#include "EngineResult.h"
#include "Utf16.h"

// The last identifier handed out, so the first call gives 10001.
std::atomic<unsigned int> CUtility::s_socketID{10000};
std::atomic<unsigned int> CUtility::s_rdtscLow{0};
std::atomic<unsigned long long> CUtility::s_rdtsc{0};

namespace {

constexpr int kTokenBufferSize = 1024;
constexpr unsigned int kLow24 = 0x00FFFFFFu;

// Slice-by-8 tables of the reflected CRC-32 polynomial: table 0 is the byte-wise table, table k
// advances a byte's contribution by k further zero bytes, so eight bytes take eight look-ups.
using CrcTables = std::array<std::array<unsigned int, 256>, 8>;
constexpr CrcTables makeCrcTables() {
  CrcTables tables{};
  for (unsigned int n = 0; n < 256; ++n) {
    unsigned int c = n;
    // One step per bit, lowest bit first; the polynomial is mixed in when a 1 is shifted out. For
    // n = 128 seven shifts leave 1, and the eighth gives 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  // A second pass, because each entry looks up table 0 at an arbitrary index and so needs that
  // table complete.
  for (unsigned int n = 0; n < 256; ++n)
    for (std::size_t k = 1; k < tables.size(); ++k)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
  return tables;
}
constexpr CrcTables kCrcTables = makeCrcTables();

// The calling thread's generator, seeded at its first use from the time-stamp counter and the
// time in seconds. Kept per thread: seeding one costs more than a request's other bookkeeping.
std::mt19937& threadGenerator() {
  thread_local std::mt19937 generator([] {
    const unsigned long long seed =
        CUtility::snapshot_rdtsc() + static_cast<unsigned long long>(std::time(nullptr));
    return static_cast<std::mt19937::result_type>(seed & 0xFFFFFFFFu);
  }());
  return generator;
}

// The family check matters: for an IPv6 socket getsockname succeeds too, but what it stores is not
// a sockaddr_in.
bool localAddress(int socket, sockaddr_in& address) {
  socklen_t length = sizeof address;
  return getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.sin_family == AF_INET;
}

std::string dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "127.0.0.1";
}

// Reads 64 bits and keeps the low 32, so values above 2147483647 such as 4000000000 survive. Text
// without leading digits, including the " " that stands for a missing field, gives 0.
unsigned int toNumber(const char* field) {
  return static_cast<unsigned int>(std::strtoll(field, nullptr, 10));
}

// Decrypts a token's hex text into plain (kTokenBufferSize bytes); nAESDecrypt's result.
int decryptToken(const unsigned char* key, const char* hexText, char* plain) {
  if (!hexText) return -1;
  // Zeroed first, so that bytes the decryption leaves unwritten end the text for the field
  // extraction that follows.
  std::memset(plain, 0, kTokenBufferSize);
  // The length is measured only up to one past the limit: a longer text is passed on as
  // AES_MAX_HEX_TEXT + 1 without being scanned to its end.
  return nAESDecrypt(key, hexText, plain, int(strnlen(hexText, AES_MAX_HEX_TEXT + 1)));
}

// companionText: also digest it followed by the data into companionDigest, in the same pass.
int verifyAuthV(const char* snackText, const char* auth, UDM_PKT_SNACK& snack, const void* data, int length,
                const char* companionText, char* companionDigest, const char* format, va_list args) {
  // Cleared before decoding, so the caller finds zeros in snack when the result is kSnackDecode.
  std::memset(&snack, 0, sizeof snack);
  if (CUtility::DecSnackData(snackText, snack) != 0) return EngineResult::kSnackDecode;

  char text[kTokenBufferSize] = {};
  // The code is printed as a signed int: 3344 appends "3344", while 4000000000 appends
  // "-294967296". The fields follow directly, with no separator in between.
  int used = std::snprintf(text, sizeof text, "%s%d", snackText, static_cast<int>(snack.code));
  // snprintf returns the length it wanted to write, which can exceed the buffer. Without this
  // check text + used could point past the end and the remaining size would wrap.
  if (format && used >= 0 && used < int(sizeof text))
    std::vsnprintf(text + used, sizeof text - size_t(used), format, args);

  // The companion digest is filled here, before the comparison, so the caller has it on a
  // signature mismatch too. Null data counts as length 0 whatever length says.
  char digest[CMD5::kHexDigestSize];
  if (companionText)
    CMD5::EncryptPair(text, companionText, data, data ? length : 0, digest, companionDigest);
  else
    CMD5().Encrypt(text, data, data ? length : 0, digest);
  // A null auth is a mismatch, not an error of its own.
  return auth && strcasecmp(auth, digest) == 0 ? 0 : EngineResult::kSignatureMismatch;
}

std::string utf8Path(const char16_t* path) { return path ? CUtility::w2a(path) : std::string(); }

}  // namespace

unsigned int CUtility::GetTickCount() {
  timeval now;
  if (gettimeofday(&now, nullptr) != 0) return 0;
  // Multiplied in 64 bits and then cut, so the result wraps about every 49.7 days. The difference
  // of two readings, taken as unsigned, stays right across one wrap.
  return static_cast<unsigned int>(static_cast<unsigned long long>(now.tv_sec) * 1000 + now.tv_usec / 1000);
}

void CUtility::Sleep(int ms) {
  // Zero and negative values return at once.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int CUtility::GetCallbackID() { return std::uniform_int_distribution<int>(1, 400000000)(threadGenerator()); }

// Draws ports at random and probes each one with bUsedPort. The port is not reserved: the probe
// socket is closed again, so the caller's own bind has the last word.
unsigned short CUtility::GetRandomPort() {
  std::uniform_int_distribution<int> ports(kRandomPortFirst, kRandomPortLast);
  for (int attempt = 0; attempt < kRandomPortAttempts; ++attempt) {
    const auto port = static_cast<unsigned short>(ports(threadGenerator()));
    if (!bUsedPort(port)) return port;
  }
  return 0;
}

bool CUtility::bUsedPort(unsigned short port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // errno is looked at before close(), which may overwrite it. Any other bind error, such as
  // lacking permission for the port, counts as not used.
  const bool used =
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
  close(fd);
  return used;
}

unsigned int CUtility::GetSocketID() {
  unsigned int current = s_socketID.load();
  unsigned int next;
  // A failed exchange reloads current with the value another thread stored, and next is worked out
  // again from it. Each successful exchange therefore hands out one step of the cycle: 50000 gives
  // 50001, which then gives 10000.
  do {
    next = current > 50000 ? 10000 : current + 1;
  } while (!s_socketID.compare_exchange_weak(current, next));
  return next;
}

unsigned long long CUtility::snapshot_rdtsc() {
#if defined(__x86_64__) || defined(__i386__)
  const unsigned long long counter = __rdtsc();
#else
  const unsigned long long counter =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
  // The two members are stored separately, so a reader may see them from different snapshots. The
  // caller gets the local value, which another thread cannot change.
  s_rdtscLow = static_cast<unsigned int>(counter);
  s_rdtsc = counter;
  return counter;
}

std::string CUtility::GetLocalIP() {
  char host[256] = {};
  // One byte is held back because gethostname need not terminate a name it had to cut; the zeroed
  // last byte does.
  if (gethostname(host, sizeof host - 1) != 0) return "127.0.0.1";
  addrinfo hints = {};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. Only the
  // first address found is used.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return "127.0.0.1";
  const std::string text = dotted(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
  freeaddrinfo(found);
  return text;
}

std::string CUtility::GetLocalIP(int socket) {
  sockaddr_in address;
  return localAddress(socket, address) ? dotted(address.sin_addr) : "127.0.0.1";
}

unsigned int CUtility::GetLocalIP_i(int socket) {
  sockaddr_in address;
  return localAddress(socket, address) ? address.sin_addr.s_addr : 0xFFFFFFFFu;
}

std::string CUtility::inet_n2a(int address) {
  in_addr in;
  in.s_addr = static_cast<in_addr_t>(address);
  return dotted(in);
}

unsigned int CUtility::GetCRCValue(const unsigned char* data, int length) {
  // Also keeps a negative length from turning into a huge unsigned one.
  if (length < 1) return 0;
  return ~GetCRCValue(0xFFFFFFFFu, data, unsigned(length));
}

unsigned int CUtility::GetCRCValue(unsigned int seed, const void* data, unsigned int length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The fold takes whole 16-byte pieces and the tables finish the rest: of 1000 bytes it takes 992
  // and leaves 8. Both work on the same raw register, so the seed simply carries over.
  if (length >= 64 && Crc32Fold::Available()) {
    const unsigned int folded = length & ~15u;
    seed = Crc32Fold::Update(seed, bytes, folded);
    bytes += folded;
    length -= folded;
  }
  const auto& t = kCrcTables;
  for (; length >= 8; bytes += 8, length -= 8) {
    // The first four bytes are put together by shifts, so neither alignment nor the machine's byte
    // order matters. The register is mixed into these four only.
    const unsigned int low = seed ^ (unsigned(bytes[0]) | unsigned(bytes[1]) << 8 | unsigned(bytes[2]) << 16 |
                                     unsigned(bytes[3]) << 24);
    // A byte's table is chosen by how many bytes of the group follow it: seven follow bytes[0], so
    // it uses t[7], and none follow bytes[7], so it uses t[0].
    seed = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
           t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
  }
  for (; length > 0; ++bytes, --length) seed = (seed >> 8) ^ t[0][(seed ^ *bytes) & 0xFF];
  return seed;
}

int CUtility::VerifyAuth(const char* snackText, const char* auth, UDM_PKT_SNACK& snack, const char* format,
                         ...) {
  va_list args;
  va_start(args, format);
  const int result = verifyAuthV(snackText, auth, snack, nullptr, 0, nullptr, nullptr, format, args);
  va_end(args);
  return result;
}

int CUtility::VerifyAuth(const char* snackText, const char* auth, UDM_PKT_SNACK& snack,
                         const unsigned char* data, int length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = verifyAuthV(snackText, auth, snack, data, length, nullptr, nullptr, format, args);
  va_end(args);
  return result;
}

int CUtility::VerifyAuthAndDigest(const char* snackText, const char* auth, UDM_PKT_SNACK& snack,
                                  const unsigned char* data, int length, const char* companionText,
                                  char* companionDigest, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result =
      verifyAuthV(snackText, auth, snack, data, length, companionText, companionDigest, format, args);
  va_end(args);
  return result;
}

int CUtility::DecSnackData(const char* snackText, UDM_PKT_SNACK& snack) {
  // Every request of a session carries the same token: each thread keeps the last one it decoded.
  thread_local std::string lastText;
  thread_local UDM_PKT_SNACK lastSnack{};
  // Compares the whole token text. An empty lastText means this thread has decoded nothing yet.
  if (snackText && !lastText.empty() && lastText == snackText) {
    snack = lastSnack;
    return 0;
  }
  char plain[kTokenBufferSize];
  if (decryptToken(AES_SNACK_KEY, snackText, plain) != 0) return -1;
  char field[kTokenBufferSize];
  // A field that is too long is cut to fit, so snack.text holds at most 19 characters.
  ExtractSubString(snack.text, sizeof snack.text, plain, 0, '|');
  unsigned int* numbers[] = {&snack.first, &snack.second, &snack.code};
  for (int i = 0; i < 3; ++i) {
    ExtractSubString(field, sizeof field, plain, i + 1, '|');
    *numbers[i] = toNumber(field);
  }
  // Remembered only after a successful decode, so a failed text is never answered from here and
  // does not push out the last good one.
  lastText = snackText;
  lastSnack = snack;
  return 0;
}

int CUtility::DecJuiceData(const char* juiceText, UFR_PKT_JUICE& juice) {
  char plain[kTokenBufferSize];
  const int result = decryptToken(AES_JUICE_KEY, juiceText, plain);
  if (result != 0) return result;

  // Decoded into a local and copied at the end, which is what leaves juice untouched on failure.
  UFR_PKT_JUICE decoded = {};
  char field[kTokenBufferSize];
  auto number = [&](int index) {
    ExtractSubString(field, sizeof field, plain, index, '|');
    return toNumber(field);
  };
  decoded.field0 = number(0);
  ExtractSubString(field, sizeof field, plain, 1, '|');
  // Read at full 64 bits; toNumber would cut 9876543210123 to 32.
  decoded.storageFileNumber = std::strtoull(field, nullptr, 10);
  ExtractSubString(decoded.field2, sizeof decoded.field2, plain, 2, '|');
  decoded.field3 = number(3);
  decoded.field4 = number(4);
  ExtractSubString(decoded.field5, sizeof decoded.field5, plain, 5, '|');
  decoded.field6 = number(6);
  juice = decoded;
  return 0;
}

int CUtility::ExtractSubString(char* out, int outSize, const char* text, int index, char separator) {
  if (!out || !text || outSize < 1) return 0;
  const char* start = text;
  // Skips one field per round and gives null once the text ends first. For "a||b", index 1 stops
  // on the second '|' and yields an empty field, while index 3 runs out of fields.
  for (int field = 0; field < index && start; ++field) {
    while (*start && *start != separator) ++start;
    start = *start ? start + 1 : nullptr;
  }
  if (!start || index < 0) {
    // strncpy also fills the rest of out with zeros. With outSize 1 the space is overwritten by
    // the terminator, leaving "".
    std::strncpy(out, " ", size_t(outSize));
    out[outSize - 1] = '\0';
    return 0;
  }
  const char* end = start;
  while (*end && *end != separator) ++end;
  const size_t length = std::min(size_t(end - start), size_t(outSize - 1));
  std::memcpy(out, start, length);
  out[length] = '\0';
  return 1;
}

bool CUtility::CDSEncodeTS(unsigned int a, unsigned int b, unsigned int key, unsigned int& token) {
  if (a >= 256 || b >= 65536) {
    token = 0;
    return false;
  }
  // The token packs a into bits 16-23, b into bits 0-15 and the number of 1 bits among those 24
  // into the top byte, then rotates and mixes in the key. For a = 2, b = 3500, key = 77: x is
  // 0x20DAC with 8 ones, y is 0x08020DAC, the rotation gives 0x5810041B and the token is
  // 0x58100456.
  const unsigned int x = a * 65536 + b;
  const unsigned int y = unsigned(std::popcount(x & kLow24)) << 24 | x;
  token = std::rotr(y, 7) ^ key;
  return true;
}

bool CUtility::CDSDecodeTS(unsigned int token, unsigned int key, unsigned int& a, unsigned int& b) {
  // Undoes the steps in reverse order: key first, then the rotation. The stored count of ones must
  // then match the 24 data bits, which a single flipped bit always breaks.
  const unsigned int y = std::rotl(token ^ key, 7);
  if (unsigned(std::popcount(y & kLow24)) != y >> 24) {
    a = b = 0;
    return false;
  }
  a = (y >> 16) & 0xFF;
  b = y & 0xFFFE;
  return true;
}

std::u16string CUtility::a2w(const std::string& text) {
  std::u16string out;
  std::string error;
  if (utf16::FromUtf8(text, out, error)) return out;
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CUtility::a2w Error : %s", error.c_str());
  return std::u16string();
}

std::string CUtility::w2a(const std::u16string& text) {
  std::string out;
  std::string error;
  if (utf16::ToUtf8(text, out, error)) return out;
  CSysLog::Instance()->SysLog(CSysLog::LOG_DEBUG, "CUtility::w2a Error : %s", error.c_str());
  return std::string();
}

unsigned long long CUtility::GetFileSize(const char16_t* path) {
  const std::string name = utf8Path(path);
  if (name.empty()) return 0;
  FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return 0;
  struct stat status;
  unsigned long long size = 0;
  // A directory can be opened for reading as well, so the regular-file check is what makes it
  // count as 0.
  if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    if (end > 0) size = static_cast<unsigned long long>(end);
  }
  std::fclose(file);
  return size;
}

int CUtility::DeleteFile(const char16_t* path) {
  const std::string name = utf8Path(path);
  return !name.empty() && unlink(name.c_str()) == 0 ? 0 : -1;
}

unsigned long long CUtility::GetFreeDiskSize(const char16_t* path) {
  const std::string name = utf8Path(path);
  struct statvfs volume;
  if (name.empty() || statvfs(name.c_str(), &volume) != 0) return 0;
  // f_bavail counts units of f_frsize; widening before the multiplication keeps large volumes from
  // overflowing.
  return static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
}

std::string CUtility::GetHomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fallback size.
  std::vector<char> buffer(size_t(size > 0 ? size : 16384));
  passwd entry;
  passwd* found = nullptr;
  // A user without a password entry is not an error for getpwuid_r: it returns 0 and leaves found
  // null.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return "";
  // pw_dir points into buffer, so it has to be copied into the returned string before buffer is
  // destroyed.
  return found->pw_dir;
}

std::string CUtility::GetEngineDataDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // Relative values are ignored, as the XDG base directory rules ask.
  const std::string base = data && *data == '/' ? data : GetHomeDirectory() + "/.local/share";
  return base + "/kestrumcloud";
}

std::string CUtility::GetEngineLogDirectory() { return GetEngineDataDirectory() + "/ANALYSIS"; }

// errno belongs to the calling thread and later calls may change it, so ask on the same thread
// straight after the failure.
int CUtility::GetLastError() { return errno; }

std::string CUtility::GetErrorMessage() {
  char buffer[256];
  // This form of strerror_r may return a fixed string and leave buffer unwritten, so the returned
  // pointer is used and not buffer.
  return strerror_r(errno, buffer, sizeof buffer);
}

const char* CUtility::curtime() { return "nil"; }
