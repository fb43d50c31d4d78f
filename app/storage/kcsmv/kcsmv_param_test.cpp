// Checksums, content ranges, timestamps and the file and text helpers.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "TestEnvironment.h"
#include "testsupport/kcsmv_test_support.h"

using namespace kcsmv_test;

namespace {

// Checks the parameter and utility functions against fixed expected values. The nine digits are
// the usual CRC-32 check input, whose checksum is 0xcbf43926, and both the memory and the file
// tests rely on them. Functions that return allocated text are mostly read through text(), which
// copies the result and releases it.
const unsigned char kCheckInput[] = "123456789";

// Takes ownership of the pointer; the string is copied before holder frees it. NULL becomes
// "(null)", so a failed call shows up as a mismatch instead of a crash.
std::string text(char* owned) {
  Text holder(owned);
  return holder ? holder.get() : "(null)";
}

TEST(KcsmvChecksum, StandardCheckValueWholeAndInPieces) {
  EXPECT_EQ(kcsmv_param_calc_chksum(kCheckInput, 9, 0), 0xcbf43926u);
  uint32_t first = kcsmv_param_calc_chksum(kCheckInput, 4, 0);
  // Continuing from the checksum of "1234" over "56789" must equal the checksum of the whole.
  EXPECT_EQ(kcsmv_param_calc_chksum(kCheckInput + 4, 5, first), 0xcbf43926u);
  // With no bytes to add, the start value comes back unchanged.
  EXPECT_EQ(kcsmv_param_calc_chksum(kCheckInput, 0, 0x1234u), 0x1234u);
  EXPECT_EQ(text(kcsmv_param_gen_chksum(0xcbf43926u)), "cbf43926");
  EXPECT_EQ(text(kcsmv_param_gen_chksum(1)), "00000001");
}

TEST(KcsmvChecksum, FileChecksumHonoursTheLimit) {
  kc::testing::TempDir dir;
  std::string data(5000, 'q');
  // Overwrites the first nine characters without changing the length, so a limit of 9 must give
  // the known check value. The full 5000 bytes take several reads.
  data.replace(0, 9, "123456789");
  writeFile(dir / "data", data);
  std::string path = (dir / "data").string();

  uint32_t crc = 0;
  ASSERT_EQ(kcsmv_param_calc_chksum_from_file(path.c_str(), 9, &crc), 1);
  EXPECT_EQ(crc, 0xcbf43926u);
  uint32_t whole =
      kcsmv_param_calc_chksum(reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0);
  // No limit, the exact size and a limit far past the end must all cover the whole file.
  for (uint64_t limit : {uint64_t{0}, uint64_t{5000}, uint64_t{1} << 40}) {
    ASSERT_EQ(kcsmv_param_calc_chksum_from_file(path.c_str(), limit, &crc), 1) << limit;
    EXPECT_EQ(crc, whole) << limit;
  }
  EXPECT_EQ(kcsmv_param_calc_chksum_from_file((dir / "missing").c_str(), 0, &crc), 0);
}

TEST(KcsmvParam, ContentRangeAndTimestamp) {
  EXPECT_EQ(text(kcsmv_param_gen_contentrange(0, 0, 1234)), "0-0/1234");
  // 4294967296 is 2^32, so these values would come out wrong if passed through 32 bits.
  EXPECT_EQ(text(kcsmv_param_gen_contentrange(4294967296ull, 4294967297ull, 5000000000ull)),
            "4294967296-4294967297/5000000000");

  {
    // POSIX zone strings count hours west of Greenwich, so "JST-9" is nine hours ahead of UTC and
    // time 0 reads as 09:00.
    kc::testing::ScopedEnv zone("TZ", "JST-9");
    // localtime_r need not look at TZ itself, so the change is applied explicitly.
    tzset();
    EXPECT_EQ(text(kcsmv_param_gen_timestamp(0)), "19700101090000");
    // 22:13:20 UTC on 14 November plus nine hours falls on the next day, so the date must roll
    // over too.
    EXPECT_EQ(text(kcsmv_param_gen_timestamp(1700000000)), "20231115071320");
  }
  // Runs after the scope has closed, so later tests do not keep the JST zone.
  tzset();
}

TEST(KcsmvUtil, UrlDecode) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a+b%2Fc%%", "a b/c%"},
      {"%41%6a%6A", "Ajj"},
      {"%e3%81%82.txt", "\xe3\x81\x82.txt"},
      {"plain", "plain"},
      {"ab%zz", "ab"},  // bad first digit: decoding stops
      {"ab%4g", "ab"},  // bad second digit
      {"ab%", "ab"},    // escape cut off at the end
      {"ab%4", "ab"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text(kcsmv_util_url_decode(c.in)), c.out) << c.in;
  EXPECT_EQ(text(kscmv_util_url_decode_internal("x+y")), "x y");
  EXPECT_EQ(kcsmv_util_url_decode(nullptr), nullptr);
}

TEST(KcsmvUtil, FileSizeIsMinusOneUnlessARegularNonEmptyFile) {
  kc::testing::TempDir dir;
  writeFile(dir / "five", "12345");
  writeFile(dir / "empty", "");
  EXPECT_EQ(kcsmv_util_get_filesize((dir / "five").c_str()), 5);
  EXPECT_EQ(kcsmv_util_get_filesize((dir / "empty").c_str()), -1);
  EXPECT_EQ(kcsmv_util_get_filesize((dir / "missing").c_str()), -1);
  EXPECT_EQ(kcsmv_util_get_filesize(dir.str().c_str()), -1);
}

TEST(KcsmvUtil, AllocZeroesUnlessAskedAndRefusesOverflow) {
  auto* zeroed = static_cast<unsigned char*>(kcsmv_util_alloc(16, 4, 0));
  ASSERT_NE(zeroed, nullptr);
  // 16 elements of 4 bytes make 64 bytes to check.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0);
  kcsmv_util_free(zeroed);
  // Half of SIZE_MAX times 4 does not fit in size_t; the product must be refused, not wrapped to a
  // small block.
  EXPECT_EQ(kcsmv_util_alloc(SIZE_MAX / 2, 4, 1), nullptr);
}

}  // namespace
