#include "Base64Text.h"

#include <gtest/gtest.h>
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(Base64TextTest, EncodesStandardBase64WithPadding) {
  // The vectors of RFC 4648.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64::base64Encode(plain), encoded);
    EXPECT_EQ(Base64::base64Decode(encoded), QByteArray(plain));
  }
  const QByteArray binary("\x00\xff\xfe\x80\x7f", 5);
  EXPECT_EQ(Base64::base64Encode(binary), "AP/+gH8=");
  EXPECT_EQ(Base64::base64Decode("AP/+gH8="), binary);
}

TEST(Base64TextTest, DecoderSkipsForeignCharactersAndStopsAtTheFirstPad) {
  struct Case {
    QString text;
    QByteArray bytes;
  };
  const Case cases[] = {
      {QString(), QByteArray()},
      {" Zm9v\r\nYmFy\t", "foobar"},        // blanks and line breaks skipped
      {"Zm-9v*YmFy", "foobar"},             // any character outside the alphabet skipped
      {QString::fromUtf8("Zm9vé"), "foo"},  // non-ASCII bytes too
      {"Zg==Zm9v", "f"},                    // nothing after "=" is read
      {"Zm8=garbage", "fo"},
      {"Zm9v=", "foo"},               // "=" after a whole group adds nothing
      {"Zm9vYg", "foo"},              // an unterminated partial group is dropped
      {"QQ=", "A"},                   // one pad is enough
      {"Q=", QByteArray("\x40", 1)},  // a lone value gives one byte, missing bits zero
      {"=Zm9v", QByteArray()},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64::base64Decode(c.text), c.bytes) << c.text.toStdString();
}

}  // namespace
}  // namespace kc
