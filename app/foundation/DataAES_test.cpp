#include "DataAES.h"

#include <gtest/gtest.h>

#include "AppLog.h"
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(DataAESTest, RoundTripAndSizes) {
  struct Case {
    QByteArray plain;
    qsizetype encryptedSize;
  };
  const Case cases[] = {
      {QByteArray(), 16},
      {"loginID@example.test", 32},
      {QByteArray(15, 'x'), 16},
      {QByteArray(16, 'x'), 32},  // a whole block gets a whole padding block
      {QByteArray(1000, '\0'), 1008},
  };
  for (const Case& c : cases) {
    const auto encrypted = AES::aes256EncryptWithKey(c.plain, "0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->size(), c.encryptedSize);
    EXPECT_EQ(AES::aes256DecryptWithKey(*encrypted, "0123456789ABCDEF0123456789ABCDEF"), c.plain);
  }
}

TEST(DataAESTest, KeyTextIsZeroPaddedOrCutToThirtyTwoBytes) {
  // The known answer of AES-256 with an all-zero key over one zero block, padded with one block.
  const auto zeroKey = AES::aes256EncryptWithKey(QByteArray(16, '\0'), "");
  ASSERT_TRUE(zeroKey);
  EXPECT_EQ(zeroKey->left(16).toHex(), "dc95c078a2408989ad48a21492842087");

  const auto shortKey = AES::aes256EncryptWithKey("secret", "abc");
  const auto padded = AES::aes256EncryptWithKey("secret", QString("abc") + QString(29, QChar(0)));
  EXPECT_EQ(shortKey, padded);
  const QString longKey(40, 'k');
  EXPECT_EQ(AES::aes256EncryptWithKey("secret", longKey),
            AES::aes256EncryptWithKey("secret", longKey.left(32)));
}

TEST(DataAESTest, WrongKeyOrDamagedDataGiveNothing) {
  AppLog::Capture log;
  const auto encrypted = AES::aes256EncryptWithKey("password", "right key");
  ASSERT_TRUE(encrypted);
  // A wrong key decrypts to bytes with valid padding about once in 256; these keys do not.
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    const auto decrypted = AES::aes256DecryptWithKey(*encrypted, QString("wrong key %1").arg(i));
    if (!decrypted) ++refused;
    EXPECT_NE(decrypted, QByteArray("password"));
  }
  EXPECT_GE(refused, 7);
  EXPECT_FALSE(AES::aes256DecryptWithKey(encrypted->left(15), "right key"));
  EXPECT_FALSE(AES::aes256DecryptWithKey(QByteArray(), "right key"));
  EXPECT_TRUE(log.contains(QStringLiteral("[]Failed:CCCrypt[err=")));
}

}  // namespace
}  // namespace kc
