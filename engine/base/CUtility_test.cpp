/*
 * Checks the shared helpers through their public functions, mostly with tables of inputs and
 * expected results. Token cases encrypt a known plain text with the engine's own AES and decode it
 * again, and signatures are rebuilt here with a separate MD5 call, so the order of the signed
 * parts is pinned down. CRC results are compared with a bit-by-bit version and with fixed values
 * at the lengths where the implementation changes its method. Output structures and buffers are
 * often filled with a marker first, which shows both missing writes and writes where none should
 * happen. Cases on paths and directories run inside temporary places.
 */
#include "CUtility.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AES.h"
#include "CMD5.h"
#include "EngineResult.h"
#include "TestEnvironment.h"

namespace {

std::string encrypt(const unsigned char* key, const std::string& text) {
  // Room for the text padded to whole 16-byte blocks, two hex digits per byte, and the terminator.
  // A text of 17 characters gets 2 blocks, so 65 bytes; one of exactly 16 also gets 2, leaving
  // space for a full block of padding.
  std::vector<char> out(32 * (text.size() / 16 + 1) + 1);
  EXPECT_EQ(nAESEncrypt(key, text.data(), out.data(), int(text.size())), 0);
  return out.data();
}

std::string md5(const std::string& text) {
  char digest[CMD5::kHexDigestSize];
  CMD5().Encrypt(text.data(), int(text.size()), digest);
  return digest;
}

std::string upper(std::string text) {
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : text) c = char(toupper(static_cast<unsigned char>(c)));
  return text;
}

// A TCP socket bound to a kernel-chosen loopback port, closed on leaving.
struct LoopbackSocket {
  LoopbackSocket() {
    // Bound but never put into listening state; being bound is enough for another bind to the port
    // to fail.
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The port was left at 0 for the kernel to fill in, so the real number has to be read back.
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~LoopbackSocket() { close(fd); }
  int fd;
  unsigned short port;
};

TEST(CUtilityTokens, SnackTokenDecodesToItsFields) {
  // The long name is cut to 19 characters because the text field has 20 bytes with its terminator.
  // A missing field and an empty one both read as 0.
  const struct {
    const char* plain;
    const char* text;
    unsigned int first, second, code;
  } cases[] = {
      {"alice|123|456|789", "alice", 123, 456, 789},
      {"bob|42", "bob", 42, 0, 0},  // missing fields read as numbers 0
      {"a-very-long-user-name-here|1|2|3", "a-very-long-user-na", 1, 2, 3},
      {"|||", "", 0, 0, 0},
  };
  // Twice each, the second time as a session's next request: the same fields again.
  for (const auto& c : cases) {
    for (int round = 0; round < 2; ++round) {
      UDM_PKT_SNACK snack;
      // A marker in every byte, so a field that a decode leaves unwritten would not match, in the
      // second round as well.
      std::memset(&snack, 0x7f, sizeof snack);
      ASSERT_EQ(CUtility::DecSnackData(encrypt(AES_SNACK_KEY, c.plain).c_str(), snack), 0) << c.plain;
      EXPECT_STREQ(snack.text, c.text);
      EXPECT_EQ(snack.first, c.first);
      EXPECT_EQ(snack.second, c.second);
      EXPECT_EQ(snack.code, c.code);
    }
  }
  UDM_PKT_SNACK snack;
  // Another key never yields the token.
  const int wrongKey = CUtility::DecSnackData(encrypt(AES_JUICE_KEY, "x|1|2|3").c_str(), snack);
  // Either outcome is accepted: the decryption is refused, or it yields something whose fourth
  // field is not 3.
  EXPECT_TRUE(wrongKey == -1 || snack.code != 3);
  // Three hex digits do not make whole bytes.
  EXPECT_EQ(CUtility::DecSnackData("ABC", snack), -1);
  // By now this thread has tokens decoded earlier; null must still fail and not be answered from
  // them.
  EXPECT_EQ(CUtility::DecSnackData(nullptr, snack), -1);
}

TEST(CUtilityTokens, JuiceTokenDecodesToItsFieldsAndIsLeftAloneOnFailure) {
  // The values probe the widths: 9876543210123 needs more than 32 bits, 4000000000 is above the
  // signed 32-bit range, and both texts are one or more characters too long for their fields.
  UFR_PKT_JUICE juice;
  ASSERT_EQ(
      CUtility::DecJuiceData(
          encrypt(AES_JUICE_KEY, "17|9876543210123|ABCDEFGHIJKLMNOPQRST|3|4|storage.host.example|4000000000")
              .c_str(),
          juice),
      0);
  EXPECT_EQ(juice.field0, 17u);
  const unsigned long long storageFileNumber = juice.storageFileNumber;  // a packed field: copied, not bound
  EXPECT_EQ(storageFileNumber, 9876543210123ull);
  EXPECT_STREQ(juice.field2, "ABCDEFGHIJKLMNO");  // cut to 15 characters
  EXPECT_EQ(juice.field3, 3u);
  EXPECT_EQ(juice.field4, 4u);
  EXPECT_STREQ(juice.field5, "storage.host.exampl");
  EXPECT_EQ(juice.field6, 4000000000u);

  UFR_PKT_JUICE untouched;
  std::memset(&untouched, 0x5a, sizeof untouched);
  // A byte-for-byte copy of the marked structure, to show that the failed decode wrote nothing at
  // all.
  UFR_PKT_JUICE copy = untouched;
  const std::string cipher = encrypt(AES_JUICE_KEY, "1|2|x|3|4|y|5");
  // Dropping two hex digits removes one byte, so the cipher text is no longer made of whole
  // blocks. The -4 is passed through as it is, whereas DecSnackData turns such failures into -1.
  EXPECT_EQ(CUtility::DecJuiceData(cipher.substr(0, cipher.size() - 2).c_str(), untouched), -4);
  EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);
}

TEST(CUtilityTokens, VerifyAuthChecksTheDigestOfTokenCodeAndFields) {
  const std::string snackText = encrypt(AES_SNACK_KEY, "alice|11|22|3344");
  // The signed text is the token, its code and the printed fields joined without separators, here
  // ending in "3344123456789165536".
  const std::string digest = md5(snackText + "3344" +
                                 "123456789"
                                 "1"
                                 "65536");
  UDM_PKT_SNACK snack;

  for (const std::string& auth : {digest, upper(digest)}) {
    EXPECT_EQ(
        CUtility::VerifyAuth(snackText.c_str(), auth.c_str(), snack, "%llu%d%llu", 123456789ull, 1, 65536ull),
        0);
    EXPECT_EQ(snack.code, 3344u);
  }
  // Only the middle field differs, 0 in place of 1, and that alone must break the signature.
  EXPECT_EQ(
      CUtility::VerifyAuth(snackText.c_str(), digest.c_str(), snack, "%llu%d%llu", 123456789ull, 0, 65536ull),
      EngineResult::kSignatureMismatch);
  EXPECT_EQ(CUtility::VerifyAuth(snackText.c_str(), nullptr, snack, "%d", 1),
            EngineResult::kSignatureMismatch);
  // A null format means no fields: the signed text ends after the code.
  EXPECT_EQ(CUtility::VerifyAuth(snackText.c_str(), md5(snackText + "3344").c_str(), snack, nullptr), 0);
  EXPECT_EQ(CUtility::VerifyAuth("00112233", digest.c_str(), snack, "%d", 1), EngineResult::kSnackDecode);
  // The snack still held 3344 from the calls above, so the 0 shows that it is cleared before
  // decoding.
  EXPECT_EQ(snack.code, 0u);

  // Starts with a zero byte, which must not end the digested data: the length decides, not a
  // terminator.
  const unsigned char block[] = {0, 1, 2, 0xff};
  const std::string withData =
      md5(snackText + "3344" + "7" + std::string(reinterpret_cast<const char*>(block), 4));
  EXPECT_EQ(CUtility::VerifyAuth(snackText.c_str(), withData.c_str(), snack, block, 4, "%d", 7), 0);
  // One byte short leaves out the 0xff, so the digest differs.
  EXPECT_EQ(CUtility::VerifyAuth(snackText.c_str(), withData.c_str(), snack, block, 3, "%d", 7),
            EngineResult::kSignatureMismatch);
  // Null data is digested as nothing even though the length says 4. The cast selects the overload
  // that takes data.
  EXPECT_EQ(CUtility::VerifyAuth(snackText.c_str(), md5(snackText + "3344" + "7").c_str(), snack,
                                 static_cast<const unsigned char*>(nullptr), 4, "%d", 7),
            0);
}

TEST(CUtility, ExtractSubStringCopiesOneFieldIntoABoundedBuffer) {
  // Covers empty fields, an index past the end, a negative index and tiny buffers. With size 1 the
  // " " for a missing field shrinks to "", as only the terminator fits.
  const struct {
    const char* text;
    int index;
    int size;
    const char* field;
    int result;
  } cases[] = {
      {"a||b", 0, 16, "a", 1},      {"a||b", 1, 16, "", 1},  {"a||b", 2, 16, "b", 1},
      {"a||b", 3, 16, " ", 0},      {"", 0, 16, "", 1},      {"", 1, 16, " ", 0},
      {"abcdef|g", 0, 4, "abc", 1}, {"x|y", -1, 16, " ", 0}, {"x|y", 5, 1, "", 0},
  };
  for (const auto& c : cases) {
    char out[32];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(CUtility::ExtractSubString(out, c.size, c.text, c.index, '|'), c.result)
        << c.text << ' ' << c.index;
    EXPECT_STREQ(out, c.field) << c.text << ' ' << c.index;
    // out has 32 bytes and the largest size is 16, so this marker byte always lies inside the
    // array.
    EXPECT_EQ(out[c.size], '#') << "wrote past the given size";
  }
  // With null text the function returns before writing, so the old content stays.
  char out[4] = "abc";
  EXPECT_EQ(CUtility::ExtractSubString(out, sizeof out, nullptr, 0, '|'), 0);
  EXPECT_STREQ(out, "abc");
}

TEST(CUtility, SocketIdsCycleFrom10001To50001AndNeverRepeatUnderContention) {
  // Other tests may have drawn identifiers already, so the position is unknown; the cycle passes
  // 50000 from wherever it stands.
  unsigned int id = CUtility::GetSocketID();
  while (id != 50000) id = CUtility::GetSocketID();
  EXPECT_EQ(CUtility::GetSocketID(), 50001u);
  EXPECT_EQ(CUtility::GetSocketID(), 10000u);
  EXPECT_EQ(CUtility::GetSocketID(), 10001u);

  // 40,000 identifiers fit in one cycle, so concurrent callers must all get different ones.
  std::vector<std::vector<unsigned int>> taken(4);
  std::vector<std::thread> threads;
  for (auto& ids : taken)
    threads.emplace_back([&ids] {
      for (int i = 0; i < 10000; ++i) ids.push_back(CUtility::GetSocketID());
    });
  // The vectors may be read only after the threads have ended.
  for (auto& thread : threads) thread.join();
  std::set<unsigned int> distinct;
  for (const auto& ids : taken) distinct.insert(ids.begin(), ids.end());
  // The cycle has 40,002 values, 10000 to 50001, so a repeat among these 40,000 could only come
  // from two callers being given the same one.
  EXPECT_EQ(distinct.size(), 40000u);
}

TEST(CUtility, Crc32) {
  const unsigned char check[] = "123456789";
  // 0xCBF43926 is the published check value of CRC-32 for these nine digits.
  EXPECT_EQ(CUtility::GetCRCValue(check, 9), 0xCBF43926u);
  EXPECT_EQ(CUtility::GetCRCValue(check, 0), 0u);
  EXPECT_EQ(CUtility::GetCRCValue(check, -1), 0u);
  // With no bytes the raw form returns its seed unchanged, while the standard form returns 0.
  EXPECT_EQ(CUtility::GetCRCValue(0x1234u, check, 0), 0x1234u);
  EXPECT_EQ(~CUtility::GetCRCValue(0xFFFFFFFFu, check, 9), 0xCBF43926u);
  // The raw register continues across pieces.
  EXPECT_EQ(CUtility::GetCRCValue(CUtility::GetCRCValue(0u, check, 4), check + 4, 5),
            CUtility::GetCRCValue(0u, check, 9));
}

// The eight-bytes-at-a-time path against the bit-by-bit definition, at every length around the
// eight-byte steps, from unaligned starts, and over a whole 64 KiB block.
TEST(CUtility, Crc32OfLongAndUnalignedDataMatchesTheBitwiseDefinition) {
  // Works on the raw register like the function it checks: no preset and no final inversion, so
  // any seed can be compared.
  const auto bitwise = [](unsigned int seed, const unsigned char* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      seed ^= data[i];
      for (int k = 0; k < 8; ++k) seed = (seed & 1) ? 0xEDB88320u ^ (seed >> 1) : seed >> 1;
    }
    return seed;
  };
  // The 11 spare bytes leave room for the shifted starts, up to 7 here and 3 for the 64 KiB block.
  std::vector<unsigned char> data(65536 + 11);
  // The added i >> 8 makes each run of 256 bytes differ from the one before, so a piece taken from
  // the wrong place changes the result.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
  // Lengths below 40 stay under the 64 bytes where folding begins, so these go through the tables
  // on every machine.
  for (std::size_t start = 0; start < 8; ++start)
    for (std::size_t length = 0; length < 40; ++length)
      EXPECT_EQ(CUtility::GetCRCValue(0xFFFFFFFFu, data.data() + start, unsigned(length)),
                bitwise(0xFFFFFFFFu, data.data() + start, length))
          << start << " " << length;
  EXPECT_EQ(CUtility::GetCRCValue(0x5A5A5A5Au, data.data() + 3, 65536),
            bitwise(0x5A5A5A5Au, data.data() + 3, 65536));
}

// Known answers at the lengths around the 64-byte fold steps and their 16-byte tail, from an
// aligned and an unaligned start, and over a large buffer: the values the table-only code gave.
TEST(CUtility, Crc32KnownAnswersAroundTheFoldSteps) {
  // The last row starts at 5 and takes 4194307 bytes, ending at 4194312, within the 16 spare
  // bytes.
  std::vector<unsigned char> data(4 * 1024 * 1024 + 16);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
  const struct {
    std::size_t start;
    unsigned int length;
    unsigned int crc;
  } rows[] = {
      {0, 0, 0x00000000u},    {0, 1, 0xD202EF8Du},     {0, 7, 0x5CE1B9B1u},       {0, 8, 0xEE5DEAE5u},
      {0, 9, 0x11E03CC6u},    {0, 63, 0x4C6CC41Cu},    {0, 64, 0x9E279317u},      {0, 65, 0xCA2B8F69u},
      {0, 79, 0x1F18DA11u},   {0, 80, 0x8BAECA40u},    {0, 127, 0x29D3C810u},     {0, 128, 0x0C90A280u},
      {0, 129, 0xD20E7F2Fu},  {0, 1000, 0xFB45E7EEu},  {0, 65536, 0xC04CC801u},   {3, 0, 0x00000000u},
      {3, 1, 0x4666D409u},    {3, 7, 0x2098A0FDu},     {3, 8, 0xEB21C4EFu},       {3, 9, 0x438DA2DEu},
      {3, 63, 0x999614A8u},   {3, 64, 0x789135C6u},    {3, 65, 0xAF7DE009u},      {3, 79, 0xC295595Bu},
      {3, 80, 0x7AA7A581u},   {3, 127, 0x0F2B1AFEu},   {3, 128, 0x8CD33D99u},     {3, 129, 0x2281AFF4u},
      {3, 1000, 0xC4A600D1u}, {3, 65536, 0x71FA80C4u}, {5, 4194307, 0x13C91E71u},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CUtility::GetCRCValue(data.data() + row.start, static_cast<int>(row.length)), row.crc)
        << row.start << " " << row.length;
    // The raw register, and the buffer taken in two unequal spans, give the same.
    const unsigned int half = row.length / 3;
    // The uneven split sends the pieces down different paths. For 129 bytes they are 43 and 86:
    // the first stays with the tables, and where folding is available the second folds 80 bytes
    // and leaves 6.
    EXPECT_EQ(~CUtility::GetCRCValue(CUtility::GetCRCValue(0xFFFFFFFFu, data.data() + row.start, half),
                                     data.data() + row.start + half, row.length - half),
              row.crc)
        << row.start << " " << row.length;
  }
}

TEST(CUtility, BlockTokensRoundTripAndRefuseBadInput) {
  const struct {
    unsigned int a, b, key;
  } cases[] = {{2, 3500, 77}, {0, 0, 0}, {255, 65535, 0xFFFFFFFFu}, {17, 4321, 0xDEADBEEFu}};
  for (const auto& c : cases) {
    // a and b start at 999, which no case expects, so a decode that leaves them alone is noticed.
    unsigned int token = 0, a = 999, b = 999;
    ASSERT_TRUE(CUtility::CDSEncodeTS(c.a, c.b, c.key, token));
    ASSERT_TRUE(CUtility::CDSDecodeTS(token, c.key, a, b));
    EXPECT_EQ(a, c.a);
    // Odd values come back one lower: 4321 as 4320 and 65535 as 65534.
    EXPECT_EQ(b, c.b & 0xFFFEu);
  }
  // Starts non-zero, so the 0 after a refused encode must have been written by it.
  unsigned int token = 5, a = 1, b = 1;
  EXPECT_FALSE(CUtility::CDSEncodeTS(256, 0, 1, token));
  EXPECT_EQ(token, 0u);
  EXPECT_FALSE(CUtility::CDSEncodeTS(0, 65536, 1, token));
  ASSERT_TRUE(CUtility::CDSEncodeTS(2, 3500, 77, token));
  // Bit 8 of the token lands on bit 15 of the decoded word. That bit was 0, so the data now has 9
  // ones against the stored count of 8.
  EXPECT_FALSE(CUtility::CDSDecodeTS(token ^ 0x100, 77, a, b));  // one bit flipped
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 0u);
}

TEST(CUtility, PortsAndCallbackIds) {
  LoopbackSocket bound;
  EXPECT_TRUE(CUtility::bUsedPort(bound.port));
  EXPECT_EQ(CUtility::GetLocalIP(bound.fd), "127.0.0.1");
  EXPECT_EQ(CUtility::GetLocalIP_i(bound.fd), htonl(INADDR_LOOPBACK));
  // A bad descriptor gives the loopback text here, but 0xFFFFFFFF in the numeric form below, so
  // only the numeric form shows the failure.
  EXPECT_EQ(CUtility::GetLocalIP(-1), "127.0.0.1");
  EXPECT_EQ(CUtility::GetLocalIP_i(-1), 0xFFFFFFFFu);
  EXPECT_EQ(CUtility::inet_n2a(int(htonl(0x0A000102))), "10.0.1.2");
  EXPECT_FALSE(CUtility::GetLocalIP().empty());

  const unsigned short port = CUtility::GetRandomPort();
  // Also rules out the 0 that stands for "none free", so the test needs at least one free port in
  // the range.
  EXPECT_GE(port, CUtility::kRandomPortFirst);
  EXPECT_LE(port, CUtility::kRandomPortLast);
  for (int i = 0; i < 1000; ++i) {
    const int id = CUtility::GetCallbackID();
    ASSERT_GE(id, 1);
    ASSERT_LE(id, 400000000);
  }
  EXPECT_NE(CUtility::snapshot_rdtsc(), 0u);
  EXPECT_STREQ(CUtility::curtime(), "nil");
}

TEST(CUtility, ConvertsBetweenUtf8AndUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", u"caf\u00e9 \u65e5\u672c"},
      {"\xf0\x9f\x93\x81 \xf4\x8f\xbf\xbf", u"\U0001F4C1 \U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CUtility::a2w(c.utf8), c.utf16);
    EXPECT_EQ(CUtility::w2a(c.utf16), c.utf8);
  }
  // In order: a lone continuation byte, a sequence cut short, two overlong forms of '/', an
  // encoded surrogate, a value above U+10FFFF and a byte that UTF-8 never uses. The good "ab"
  // before the cut sequence is dropped too, as conversion is all or nothing.
  for (const char* bad :
       {"\x80", "ab\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"})
    EXPECT_EQ(CUtility::a2w(bad), u"") << bad;
  // A low surrogate without a high one before it; the next line has a high one not followed by a
  // low one.
  EXPECT_EQ(CUtility::w2a(std::u16string{u'a', char16_t(0xDC00)}), "");
  EXPECT_EQ(CUtility::w2a(std::u16string{char16_t(0xD83D), u'a'}), "");
}

TEST(CUtility, FileFunctionsOnUtf16Paths) {
  kc::testing::TempDir dir;
  const std::string name = (dir / "d\xc3\xa9j\xc3\xa0.bin").string();
  // The temporary stream is closed at the end of this statement, so all 1234 bytes are written
  // before the size is asked for.
  std::ofstream(name, std::ios::binary) << std::string(1234, 'z');
  const std::u16string path = CUtility::a2w(name);

  EXPECT_EQ(CUtility::GetFileSize(path.c_str()), 1234u);
  // A directory exists and can be opened, yet has no file size to report.
  EXPECT_EQ(CUtility::GetFileSize(CUtility::a2w(dir.str()).c_str()), 0u);
  EXPECT_GT(CUtility::GetFreeDiskSize(CUtility::a2w(dir.str()).c_str()), 0u);
  EXPECT_EQ(CUtility::GetFreeDiskSize(u""), 0u);
  EXPECT_EQ(CUtility::GetFreeDiskSize(nullptr), 0u);
  EXPECT_EQ(CUtility::DeleteFile(path.c_str()), 0);
  // The same call again: the file is gone, so removing it now fails.
  EXPECT_EQ(CUtility::DeleteFile(path.c_str()), -1);
  EXPECT_EQ(CUtility::GetFileSize(path.c_str()), 0u);
  EXPECT_EQ(CUtility::GetFileSize(nullptr), 0u);
}

TEST(CUtility, EnginePlacesFollowHomeAndXdgDataHome) {
  kc::testing::TempHome home;
  EXPECT_EQ(CUtility::GetHomeDirectory(), home.path().string());
  EXPECT_EQ(CUtility::GetEngineDataDirectory(), home.dataHome().string() + "/kestrumcloud");
  EXPECT_EQ(CUtility::GetEngineLogDirectory(), home.dataHome().string() + "/kestrumcloud/ANALYSIS");
  {
    // The inner braces end the override, so the next block starts again from the value TempHome
    // set.
    kc::testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(CUtility::GetEngineDataDirectory(), home.path().string() + "/.local/share/kestrumcloud");
  }
  {
    kc::testing::ScopedEnv data("XDG_DATA_HOME", "relative/path");
    // A relative value is treated as if the variable were not set, giving the same result as the
    // block above.
    EXPECT_EQ(CUtility::GetEngineDataDirectory(), home.path().string() + "/.local/share/kestrumcloud");
  }
  kc::testing::ScopedEnv noHome("HOME", std::nullopt);
  EXPECT_FALSE(CUtility::GetHomeDirectory().empty());  // the password entry
}

}  // namespace
