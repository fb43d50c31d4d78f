#include "FileCipher.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "TestEnvironment.h"

namespace kc {
namespace {

class FileCipherTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
  QByteArray write(const char* name, const QByteArray& bytes) const {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return bytes;
  }
  QByteArray read(const char* name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  int crypt(FileCipher::Operation operation, const char* in, const char* out) const {
    return FileCipher::cryptFile(operation, key_, path(in), path(out));
  }

  testing::TempDir dir_;
  QByteArray key_ = *FileCipher::keyFromHexText("000102030405060708090a0b0c0d0e0f");
};

TEST_F(FileCipherTest, KnownAnswerAndPaddedSizes) {
  write("block", QByteArray::fromHex("00112233445566778899aabbccddeeff"));
  ASSERT_EQ(crypt(FileCipher::kEncrypt, "block", "block.enc"), 0);
  const QByteArray encrypted = read("block.enc");
  ASSERT_EQ(encrypted.size(), 32) << "a whole block of padding follows a full block";
  EXPECT_EQ(encrypted.left(16).toHex(), "69c4e0d86a7b0430d8cdb78070b4c55a");

  for (const qsizetype size :
       {qsizetype(0), qsizetype(1), qsizetype(4096), qsizetype(65536), qsizetype(204923)}) {
    QByteArray plain(size, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(plain.data()), size / 4);
    write("plain", plain);
    ASSERT_EQ(crypt(FileCipher::kEncrypt, "plain", "enc"), 0);
    EXPECT_EQ(read("enc").size(), (size / 16 + 1) * 16) << size;
    ASSERT_EQ(crypt(FileCipher::kDecrypt, "enc", "dec"), 0);
    EXPECT_EQ(read("dec"), plain) << size;
  }
}

TEST_F(FileCipherTest, FailuresLeaveNoOutput) {
  write("plain", QByteArray(100, 'x'));
  ASSERT_EQ(crypt(FileCipher::kEncrypt, "plain", "enc"), 0);

  const QByteArray otherKey = *FileCipher::keyFromHexText("ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(FileCipher::cryptFile(FileCipher::kDecrypt, otherKey, path("enc"), path("dec")),
            FileCipher::kCipherFailure);
  EXPECT_FALSE(QFile::exists(path("dec")));

  write("torn", read("enc").left(40));
  EXPECT_EQ(crypt(FileCipher::kDecrypt, "torn", "dec"), FileCipher::kCipherFailure);
  EXPECT_FALSE(QFile::exists(path("dec")));

  EXPECT_EQ(crypt(FileCipher::kEncrypt, "missing", "enc2"), FileCipher::kFileFailure);
  EXPECT_FALSE(QFile::exists(path("enc2")));
  EXPECT_EQ(crypt(FileCipher::kEncrypt, "plain", "no/such/folder"), FileCipher::kFileFailure);
}

TEST(FileCipherKeyTest, KeyTextMustHoldSixteenHexBytes) {
  EXPECT_EQ(FileCipher::keyFromHexText("00112233445566778899AABBCCDDEEFF")->toHex(),
            "00112233445566778899aabbccddeeff");
  EXPECT_EQ(FileCipher::keyFromHexText("00112233445566778899aabbccddeeff0011")->size(), 16)
      << "bytes beyond the 16th are not used";
  for (const char* refused :
       {"", "0011", "00112233445566778899AABBCCDDEEF", "00112233445566778899AABBCCDDEEFG"})
    EXPECT_FALSE(FileCipher::keyFromHexText(refused)) << refused << ": a key is never padded";
}

}  // namespace
}  // namespace kc
