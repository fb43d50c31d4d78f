/*
 * Exercises FileCipher along its three ways to the same bytes: cryptFile() from file to file,
 * EncryptedReader, which encrypts while a file is read, and Stream, which the caller feeds by
 * hand. One AES-128 example with a known answer fixes the cipher, and OpenSSL called directly
 * supplies the expected ciphertext for larger random inputs. The remaining tests cover refusals:
 * changed sizes, wrong keys, torn input, special files and malformed key text. The file tests work
 * through a fixture that maps short names to paths in its temporary folder.
 */
#include "FileCipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <functional>

#include "TestEnvironment.h"

namespace kc {
namespace {

// bounded(256) yields 0 to 255, so each byte value can occur. The content differs from run to run,
// which is why tests compare against a computed ciphertext and not a constant.
QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& byte : bytes) byte = char(QRandomGenerator::global()->bounded(256));
  return bytes;
}

// The ciphertext of the whole plaintext in a single call of the cipher: the stored form every
// piecewise pass must reproduce byte for byte.
QByteArray encryptedWhole(const QByteArray& key, const QByteArray& plain) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // Padding adds 1 to 16 bytes, so 16 spare bytes hold the output of the update and the final call
  // together.
  QByteArray out(plain.size() + 16, Qt::Uninitialized);
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  int length = 0;
  int last = 0;
  // The chain stops at the first failing call; lengths not yet written stay 0, so the resize below
  // remains valid. The final call writes behind the bytes of the update. For 65535 bytes the
  // update yields 65520 (4095 blocks) and the final call 16, the 15 left over plus one of padding.
  const bool done =
      EVP_EncryptInit_ex(context, EVP_aes_128_ecb(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.constData()), nullptr) == 1 &&
      EVP_EncryptUpdate(context, bytes, &length, reinterpret_cast<const unsigned char*>(plain.constData()),
                        int(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context, bytes + length, &last) == 1;
  EVP_CIPHER_CTX_free(context);
  EXPECT_TRUE(done);
  out.resize(length + last);
  return out;
}

// GoogleTest builds a new fixture for each test, so the short file names can be reused from test
// to test.
class FileCipherTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return QString::fromStdString((dir_ / name).string()); }
  // Hands the bytes back so that a test can create a file and keep its expected content in one
  // statement.
  QByteArray write(const char* name, const QByteArray& bytes) const {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return bytes;
  }
  // A file that cannot be opened reads as "<missing>", not as empty: otherwise the zero-length
  // round trip would pass without any output file.
  QByteArray read(const char* name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  int crypt(FileCipher::Operation operation, const char* in, const char* out) const {
    return FileCipher::cryptFile(operation, key_, path(in), path(out));
  }

  testing::TempDir dir_;
  // The text holds 32 hex digits, so the optional has a value and may be dereferenced here.
  QByteArray key_ = *FileCipher::keyFromHexText("000102030405060708090a0b0c0d0e0f");
};

TEST_F(FileCipherTest, KnownAnswerAndPaddedSizes) {
  write("block", QByteArray::fromHex("00112233445566778899aabbccddeeff"));
  ASSERT_EQ(crypt(FileCipher::kEncrypt, "block", "block.enc"), 0);
  // In ECB mode a block's ciphertext depends on that block and the key alone, so the first 16
  // bytes can be compared without regard to the padding block behind them.
  const QByteArray encrypted = read("block.enc");
  ASSERT_EQ(encrypted.size(), 32) << "a whole block of padding follows a full block";
  EXPECT_EQ(encrypted.left(16).toHex(), "69c4e0d86a7b0430d8cdb78070b4c55a");

  // The sizes cover an empty file, a lone byte, whole blocks, exactly 64 KiB, and several pieces
  // with a partial block at the end.
  for (const qsizetype size :
       {qsizetype(0), qsizetype(1), qsizetype(4096), qsizetype(65536), qsizetype(204923)}) {
    QByteArray plain(size, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(plain.data()), size / 4);
    write("plain", plain);
    ASSERT_EQ(crypt(FileCipher::kEncrypt, "plain", "enc"), 0);
    // Padding always adds at least one byte, hence the + 1: 0 and 1 give 16, 4096 gives 4112, and
    // 204923 gives (12807 + 1) * 16 = 204928.
    EXPECT_EQ(read("enc").size(), (size / 16 + 1) * 16) << size;
    ASSERT_EQ(crypt(FileCipher::kDecrypt, "enc", "dec"), 0);
    EXPECT_EQ(read("dec"), plain) << size;
  }
}

// Sizes that are not whole blocks or pieces, and one that is, each spanning 64 KiB pieces: the
// file pass, the reader's pieces and a decryption fed in odd-sized pieces all match one whole
// pass of the cipher.
TEST_F(FileCipherTest, PiecewisePassesMatchOneWholePass) {
  for (const qsizetype size : {qsizetype(65535), qsizetype(2 * 65536), qsizetype(3 * 65536 + 4099)}) {
    SCOPED_TRACE(size);
    const QByteArray plain = write("plain", randomBytes(size));
    const QByteArray expected = encryptedWhole(key_, plain);
    // Checks the size formula against real cipher output: 65535 becomes 65536, 131072 becomes
    // 131088 and 200707 becomes 200720.
    ASSERT_EQ(quint64(expected.size()), FileCipher::encryptedSize(quint64(size)));

    ASSERT_EQ(crypt(FileCipher::kEncrypt, "plain", "enc"), 0);
    EXPECT_EQ(read("enc"), expected);

    FileCipher::EncryptedReader reader(key_, path("plain"));
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(reader.size(), quint64(expected.size()));
    QByteArray joined;
    QByteArray piece;
    // A result of 0 with an empty piece marks the end; a failure leaves the test through the
    // assertion, so the loop cannot spin on an error.
    for (;;) {
      ASSERT_EQ(reader.read(piece), 0);
      if (piece.isEmpty()) break;
      EXPECT_TRUE(piece.size() == FileCipher::kPieceBytes || joined.size() + piece.size() == expected.size())
          << "only the last piece is short";
      joined += piece;
    }
    EXPECT_EQ(joined, expected);

    FileCipher::Stream decryption(FileCipher::kDecrypt, key_);
    QByteArray decrypted;
    QByteArray produced;
    // 1007 is 62 blocks and 15 bytes, so the cuts fall inside blocks and the stream must carry the
    // remainder from one update to the next.
    for (qsizetype at = 0; at < expected.size(); at += 1007) {
      ASSERT_EQ(decryption.update(expected.mid(at, 1007), produced), 0);
      decrypted += produced;
    }
    // The last plaintext bytes may come out only here, once the padding is known, so they are
    // joined to the rest before comparing.
    ASSERT_EQ(decryption.finish(produced), 0);
    EXPECT_EQ(decrypted + produced, plain);
  }
}

// A file that grows or shrinks while it is read would no longer match the size announced for it.
TEST_F(FileCipherTest, TheReaderRefusesAFileThatChangesSize) {
  const struct {
    const char* name;
    std::function<void(QFile&)> change;
  } cases[] = {
      {"grows", [](QFile& file) { file.write(QByteArray(70000, 'y')); }},
      {"shrinks", [](QFile& file) { file.resize(70000); }},
  };
  // The reader is opened on 200000 bytes and hands out one piece before the change. Both changes
  // are larger than a rounding of blocks: the file ends at 270000 or at 70000 bytes, the latter
  // still beyond the first 64 KiB.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    write("plain", QByteArray(200000, 'x'));
    FileCipher::EncryptedReader reader(key_, path("plain"));
    ASSERT_TRUE(reader.open());
    QByteArray piece;
    ASSERT_EQ(reader.read(piece), 0);
    QFile file(path("plain"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    test.change(file);
    // Closing flushes what QFile still buffers, so the reader meets the changed file on its next
    // calls.
    file.close();
    int result = 0;
    // Which later piece reports the change is left open. A reader that missed it would end
    // regularly with 0 and fail the expectation below.
    do result = reader.read(piece);
    while (result == 0 && !piece.isEmpty());
    EXPECT_EQ(result, FileCipher::kFileFailure);
  }
}

TEST_F(FileCipherTest, FailuresLeaveNoOutput) {
  write("plain", QByteArray(100, 'x'));
  ASSERT_EQ(crypt(FileCipher::kEncrypt, "plain", "enc"), 0);

  // ECB carries no checksum, so a wrong key can show only as malformed padding in the last block.
  // Keys and text are fixed, so the outcome is the same on every run.
  const QByteArray otherKey = *FileCipher::keyFromHexText("ffffffffffffffffffffffffffffffff");
  EXPECT_EQ(FileCipher::cryptFile(FileCipher::kDecrypt, otherKey, path("enc"), path("dec")),
            FileCipher::kCipherFailure);
  EXPECT_FALSE(QFile::exists(path("dec")));

  // The 100 bytes encrypt to 112; cut to 40 they are no longer a multiple of 16, which no complete
  // ciphertext can be.
  write("torn", read("enc").left(40));
  EXPECT_EQ(crypt(FileCipher::kDecrypt, "torn", "dec"), FileCipher::kCipherFailure);
  EXPECT_FALSE(QFile::exists(path("dec")));

  EXPECT_EQ(crypt(FileCipher::kEncrypt, "missing", "enc2"), FileCipher::kFileFailure);
  EXPECT_FALSE(QFile::exists(path("enc2")));
  EXPECT_EQ(crypt(FileCipher::kEncrypt, "plain", "no/such/folder"), FileCipher::kFileFailure);
}

// Only a regular file is read: a link is not followed (its target may lie anywhere), and a FIFO
// or a socket is refused at once instead of blocking the open until a writer comes.
TEST_F(FileCipherTest, OnlyRegularFilesAreRead) {
  write("plain", "secret");
  ASSERT_TRUE(QFile::link(path("plain"), path("link")));
  ASSERT_EQ(mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = path("socket").toLocal8Bit();
  // The path must fit the fixed array of the socket address. The strict comparison leaves room for
  // the terminating zero, which the zeroed structure already holds.
  ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  // Binding is what creates the socket's entry in the folder; no listen() is needed for a test of
  // opening it by path.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* special : {"link", "fifo", "socket"}) {
    SCOPED_TRACE(special);
    EXPECT_EQ(crypt(FileCipher::kEncrypt, special, "enc"), FileCipher::kFileFailure);
    EXPECT_FALSE(QFile::exists(path("enc")));
    FileCipher::EncryptedReader reader(key_, path(special));
    EXPECT_FALSE(reader.open());
  }
  close(listener);
  // The counterpart: named directly, the link's target opens. Its 6 bytes are announced as one
  // padded block of 16.
  FileCipher::EncryptedReader reader(key_, path("plain"));
  ASSERT_TRUE(reader.open());
  EXPECT_EQ(reader.size(), 16u);
}

TEST(FileCipherKeyTest, KeyTextMustHoldSixteenHexBytes) {
  EXPECT_EQ(FileCipher::keyFromHexText("00112233445566778899AABBCCDDEEFF")->toHex(),
            "00112233445566778899aabbccddeeff");
  EXPECT_EQ(FileCipher::keyFromHexText("00112233445566778899aabbccddeeff0011")->size(), 16)
      << "bytes beyond the 16th are not used";
  // Refused are an empty text, 2 bytes, 31 digits, and 32 characters whose last is no hex digit.
  // The last case matters because QByteArray::fromHex() skips invalid characters instead of
  // reporting them.
  for (const char* refused :
       {"", "0011", "00112233445566778899AABBCCDDEEF", "00112233445566778899AABBCCDDEEFG"})
    EXPECT_FALSE(FileCipher::keyFromHexText(refused)) << refused << ": a key is never padded";
}

}  // namespace
}  // namespace kc
