/*
 * Pins the domain, code and text of each settings error, with the messages written out again here
 * so that an accidental edit or reordering of the table shows up.
 */
#include "core/KCError.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(KCError, EveryCodeCarriesItsFixedMessageInTheSettingsDomain) {
  const char* expected[] = {
      "",
      "未実装です。",
      "指定されたファイルが存在しません。",
      "指定されたファイルは既に存在します。",
      "パラメータが不正です。",
      "内部エラー",
      "中止しました。",
      "フォーマットエラー",
      "アプリケーションのバージョンが一致しません。",
      "Google Chrome がインストールまたは初期化されていません。",
      "Firefox がインストールまたは初期化されていません。",
  };
  // The array takes its length from its entries, so a change of kKCErrorNum stops compilation
  // until the expected list is brought into line.
  static_assert(std::size(expected) == kKCErrorNum);
  for (int code = 0; code < kKCErrorNum; ++code) {
    const Error error = KCExtensions::errorWithKCErrorCode(code);
    EXPECT_EQ(error.domain, "com.kestrumcloud.KCError");
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.description.toUtf8(), QByteArray(expected[code])) << "code " << code;
    EXPECT_TRUE(error.userInfo.isEmpty());
  }
}

TEST(KCError, CallersTextReplacesTheMessageWithoutARangeTest) {
  // 42 lies outside the table, yet this overload returns it unchanged because it never looks up a
  // message.
  const Error error = KCExtensions::errorWithKCErrorCode(42, "own text");
  EXPECT_EQ(error.code, 42);
  EXPECT_EQ(error.description, "own text");
  EXPECT_EQ(error.domain, kKCErrorDomain);
}

}  // namespace
}  // namespace kc
