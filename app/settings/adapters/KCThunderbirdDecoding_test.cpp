#include "adapters/KCThunderbirdDecoding.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc::KCThunderbirdDecoding {
namespace {

TEST(KCThunderbirdDecoding, EncodedWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"=?UTF-8?B?aGVsbG8gd29ybGQ=?=", "hello world"},
      {"Re: =?UTF-8?B?44OG44K544OI?=", "Re: テスト"},
      {"Re: =?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=", "Re: こんにちは"},
      {"=?UTF-8?B?44OG44K544OI?= \r\n =?UTF-8?B?44OG44K544OI?=", "テストテスト"},
      {"=?ISO-2022-JP?B?GyRCJDMkcyRLJEEkTxsoQg==?=\r\n\t=?iso-2022-jp?b?GyRCQCQzJhsoQg==?=",
       "こんにちは世界"},
      {"=?utf-8?q?=E3=81=82?=", "あ"},
      {"=?UTF-8?Q?a_b=E3=81=82?=", "a bあ"},
      {"?UTF-8?B?44OG44K544OI?", "テスト"},
      {"=?UTF-8??44OG44K544OI?=", "テスト"},
      {"a  =?UTF-8?B?44GC?=  b", "a  あ  b"},
      {"=?UTF-8?B?44GC?= plain =?UTF-8?B?44GC?=", "あ plain あ"},
      {"=?UTF-8?B?44GC?=\r\n =?UTF-8?B?//4=?=", "あ =?UTF-8?B?//4=?="},
      {"=?UTF-8?Q?a,b?=", "=?UTF-8?Q?a,b?="},
      {"=?ISO-8859-1?Q?caf=E9?=", "=?ISO-8859-1?Q?caf=E9?="},
      {"=?ISO-2022-KR?B?GyRDIQ==?=", "=?ISO-2022-KR?B?GyRDIQ==?="},
      {"=?ISO-2022-XJP?B?GyRC?=", "=?ISO-2022-XJP?B?GyRC?="},
      {"no words\r\nhere", "no words\r\nhere"},
  };
  for (const auto& [encoded, expected] : cases)
    EXPECT_EQ(mimeDecode(QString::fromUtf8(encoded)), QString::fromUtf8(expected)) << encoded;
}

TEST(KCThunderbirdDecoding, QuotedPrintableRuns) {
  EXPECT_EQ(quotedPrintableDecodeWithEncoding("=41=42", TextEncoding::ASCII), "AB");
  EXPECT_EQ(quotedPrintableDecodeWithEncoding("x=FFy", TextEncoding::UTF8), "x=FFy");
  EXPECT_EQ(quotedPrintableDecodeWithEncoding("caf=C3=A9 au lait=\r\n_", TextEncoding::UTF8),
            "café au lait=\r\n_");
  // Each run is decoded where it stands, so a later run that begins like an earlier one is whole.
  EXPECT_EQ(quotedPrintableDecodeWithEncoding("=41 x =41=42", TextEncoding::ASCII), "A x AB");
}

TEST(KCThunderbirdDecoding, DecodesOnlyTextValuesOfTheKey) {
  QVariantMap message{{"subject", "=?UTF-8?B?44GC?="}, {"sender", 7}};
  mimeDecodeForKey(message, "subject");
  mimeDecodeForKey(message, "sender");
  mimeDecodeForKey(message, "missing");
  EXPECT_EQ(message, (QVariantMap{{"subject", "あ"}, {"sender", 7}}));
}

}  // namespace
}  // namespace kc::KCThunderbirdDecoding
