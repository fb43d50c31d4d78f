/*
 * Checks humanReadableSize() around its unit changes and at the largest 64-bit count.
 */
#include "SizeText.h"

#include <gtest/gtest.h>
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(SizeTextTest, UnitThresholds) {
  struct Case {
    quint64 bytes;
    const char* text;
  };
  // The last row shows the single precision: ~0ULL rounds up to 2^64, which divided by 2^30 gives
  // 17179869184.
  const Case cases[] = {
      {0, "0 Bytes"},         {1022, "1022 Bytes"},         {1023, "1.0 KB"},
      {1536, "1.5 KB"},       {1047551, "1023.0 KB"},  // rounds up for display but is still below 1023 KB
      {1047552, "1.0 MB"},    {1073741823, "1.0 GB"},       {1073741824, "1.0 GB"},
      {5ULL << 30, "5.0 GB"}, {1ULL << 50, "1048576.0 GB"}, {~0ULL, "17179869184.0 GB"},
  };
  for (const Case& c : cases) EXPECT_EQ(Util::humanReadableSize(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace kc
