/*
 * Checks the settings cipher together with the user defaults on disk: a key and a value written in
 * one run are readable in the next, an unusable stored key is replaced, and odd input gives empty
 * results. A restart is played by dropping both shared instances, so what survives must have come
 * from disk.
 */
#include "Crypt.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "DataAES.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace kc {
namespace {

class CryptTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(); }
  void TearDown() override { restart(); }

  // What a new start of the application sees: the defaults read again from disk and a cipher
  // without a working key.
  static void restart() {
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
  }

  // The fixture's home is made before SetUp() and outlives TearDown(), so both restarts run while
  // it exists.
  testing::TempHome home_;
};

TEST_F(CryptTest, StoredLoginIdSurvivesARestart) {
  const QString loginId = QString::fromUtf8("user+1@example.test");
  QString firstKey;
  {
    Crypt& crypt = Crypt::sharedInstance();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    crypt.loadWorkingKey(defaults);
    firstKey = crypt.key();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(firstKey).hasMatch()) << firstKey.toStdString();
    EXPECT_EQ(crypt.decryptWithInitKey(defaults.dataForKey("key")), firstKey);

    defaults.setObject(crypt.encrypt(loginId), "loginID");
    ASSERT_TRUE(defaults.synchronize());
  }
  restart();

  Crypt& crypt = Crypt::sharedInstance();
  // Without this check the test could pass on a key left in memory rather than one read from disk.
  EXPECT_TRUE(crypt.key().isEmpty());
  crypt.loadWorkingKey(UserDefaults::standardUserDefaults());
  EXPECT_EQ(crypt.key(), firstKey);
  EXPECT_EQ(crypt.decrypt(UserDefaults::standardUserDefaults().dataForKey("loginID")), loginId);
}

TEST_F(CryptTest, StoredKeyThatDoesNotDecryptIsReplaced) {
  const QByteArray underAnotherKey = AES::aes256EncryptWithKey("SOMEOLDKEY", "not the init key").value();
  // The init key is the same in every instance, so this value stays decryptable after the restarts
  // in the loop.
  const QByteArray emptyText = Crypt::sharedInstance().encryptWithInitKey("");
  // Three ways to be unusable: encrypted under a different key, five bytes that are not a whole
  // block, and a proper ciphertext whose text is empty.
  for (const QByteArray& stored : {underAnotherKey, QByteArray("short"), emptyText}) {
    Crypt& crypt = Crypt::sharedInstance();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Setting the key directly gives the password a known old key, which the load must then drop.
    crypt.setKey("OLD0KEY0OLD0KEY0OLD0KEY0OLD0KEY0");
    const QByteArray password = crypt.encrypt("secret");
    defaults.setObject(stored, "key");
    defaults.setObject(password, "password");

    crypt.loadWorkingKey(defaults);
    const QString newKey = crypt.key();
    EXPECT_EQ(newKey.size(), 32);
    EXPECT_NE(newKey, "OLD0KEY0OLD0KEY0OLD0KEY0OLD0KEY0");
    EXPECT_EQ(crypt.decryptWithInitKey(defaults.dataForKey("key")), newKey);
    EXPECT_NE(crypt.decrypt(password), "secret");  // values under the old key are lost

    restart();  // the new key was written to disk at once
    EXPECT_EQ(
        Crypt::sharedInstance().decryptWithInitKey(UserDefaults::standardUserDefaults().dataForKey("key")),
        newKey);
  }
}

TEST_F(CryptTest, EdgeCasesNeverFail) {
  Crypt& crypt = Crypt::sharedInstance();
  crypt.setKey("0123456789ABCDEF0123456789ABCDEF");

  EXPECT_EQ(crypt.decrypt(QByteArray()), "");
  EXPECT_FALSE(crypt.decrypt(QByteArray()).isNull());
  EXPECT_TRUE(crypt.encrypt(QString()).isNull());
  // Padding is always added: 0 bytes grow to one block of 16.
  EXPECT_EQ(crypt.encrypt("").size(), 16);
  EXPECT_EQ(crypt.encrypt("0123456789abcdef").size(), 32);  // 16 bytes get a whole padding block
  EXPECT_EQ(crypt.decrypt(crypt.encrypt(QString::fromUtf8("パスワード"))), QString::fromUtf8("パスワード"));

  // Data made under the working key must not open under the init key.
  EXPECT_NE(crypt.decryptWithInitKey(crypt.encrypt("loginID")), "loginID");
  // 15 bytes are one short of a block, so the cipher refuses them.
  EXPECT_EQ(crypt.decrypt(QByteArray(15, 'x')), "");
  // These bytes decrypt properly but can never occur in UTF-8, so only the text decoding can
  // reject them.
  const QByteArray notUtf8 = AES::aes256EncryptWithKey("\xff\xfe\xfd", crypt.key()).value();
  EXPECT_EQ(crypt.decrypt(notUtf8), "");
}

TEST_F(CryptTest, InitKeyIsBuiltAtRunTime) {
  const QString initKey = Crypt::sharedInstance().initKey();
  EXPECT_FALSE(initKey.isEmpty());
  EXPECT_EQ(initKey, Crypt().initKey());
  EXPECT_NE(initKey, Crypt::sharedInstance().key());
}

}  // namespace
}  // namespace kc
