#include "OrvantaDownloadWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <cstring>

#include "TestEnvironment.h"

namespace kc {
namespace {

const QByteArray kKey = *FileCipher::keyFromHexText("000102030405060708090a0b0c0d0e0f");

QByteArray plainOfSize(qsizetype size) {
  QByteArray plain(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) plain[i] = char(i * 131 + (i >> 9));
  return plain;
}

QByteArray encrypted(const QByteArray& plain) {
  FileCipher::Stream encryption(FileCipher::kEncrypt, kKey);
  QByteArray body, last;
  EXPECT_EQ(encryption.update(plain, body), 0);
  EXPECT_EQ(encryption.finish(last), 0);
  return body + last;
}

// Hands the ciphertext to the writer in chunks of one engine block, as a download reads them,
// until the writer refuses a record; then finishes. The chunks handed over and finish()'s result.
std::pair<int, int> writeInChunks(OrvantaDownloadWriter& writer, const QByteArray& cipher) {
  int chunks = 0;
  for (qsizetype at = 0; at < cipher.size(); at += qsizetype(ventrix_api::kMaxBlockSize), ++chunks) {
    OrvantaDownloadWriter::Record* record = writer.record();
    if (!record) break;
    record->data_size =
        uint32_t(std::min<qsizetype>(qsizetype(ventrix_api::kMaxBlockSize), cipher.size() - at));
    std::memcpy(record->data, cipher.constData() + at, record->data_size);
    writer.write(record);
  }
  return {chunks, writer.finish()};
}

class OrvantaDownloadWriterTest : public ::testing::Test {
 protected:
  QString path() const { return QString::fromStdString((dir_ / "plain").string()); }

  testing::TempDir dir_;
  FileCipher::Stream decryption_{FileCipher::kDecrypt, kKey};
};

// The plaintext comes out whole whatever the number of batches: none, less than one, several
// with a short chunk last.
TEST_F(OrvantaDownloadWriterTest, WritesTheDecryptedFileAcrossBatches) {
  for (const qsizetype size :
       {qsizetype(0), qsizetype(1000), 20 * qsizetype(ventrix_api::kMaxBlockSize) + 1000}) {
    SCOPED_TRACE(size);
    FileCipher::Stream decryption(FileCipher::kDecrypt, kKey);
    const QByteArray plain = plainOfSize(size);
    QFile out(path());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    {
      OrvantaDownloadWriter writer(decryption, out);
      EXPECT_EQ(writeInChunks(writer, encrypted(plain)).second, 0);
    }
    out.close();
    QFile in(path());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_TRUE(in.readAll() == plain);
  }
}

TEST_F(OrvantaDownloadWriterTest, ACiphertextThatDoesNotEndOnAWellPaddedBlockFailsAsTheCipher) {
  QByteArray cipher = encrypted(plainOfSize(5000));
  cipher.chop(3);
  QFile out(path());
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  OrvantaDownloadWriter writer(decryption_, out);
  EXPECT_EQ(writeInChunks(writer, cipher).second, FileCipher::kCipherFailure);
}

// A full disk fails the download as a file failure, and the reading stops within the few
// records the writer holds rather than going on to the end.
TEST_F(OrvantaDownloadWriterTest, AFailedWriteStopsTheReading) {
  QFile out(QStringLiteral("/dev/full"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  OrvantaDownloadWriter writer(decryption_, out);
  const qsizetype blocks = 64;
  const auto [chunks, result] =
      writeInChunks(writer, encrypted(plainOfSize(blocks * ventrix_api::kMaxBlockSize)));
  EXPECT_EQ(result, FileCipher::kFileFailure);
  EXPECT_LT(chunks, blocks);
  EXPECT_EQ(writer.record(), nullptr);
}

}  // namespace
}  // namespace kc
