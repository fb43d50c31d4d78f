// The file transfers of the engine's storage backend through the real client API library and
// engine against the fake service: round trips of encrypted chunks, progress, pause and cancel,
// and what stays in place when the fake fails in the middle of a transfer.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <future>
#include <thread>

#include "FileManagerUtil.h"
#include "OrvantaStorage.h"
#include "OrvantaTestCloud.h"
#include "QtTestPrinters.h"
#include "StorageError.h"
#include "VentrixEngine.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/TransferReports.h"

namespace kc {
namespace {

namespace udm = fakecloud::udm;
using fakecloud::ServerFault;
using fakecloud::StorageServer;
using fakecloud::UfrServer;
using testing::readFile;
using testing::TransferReports;
using testing::writeFile;

const QString kCloudPath = QStringLiteral("/Docs/data.bin");
const QDateTime kDate = QDateTime::fromSecsSinceEpoch(1600000000);

QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& byte : bytes) byte = char(QRandomGenerator::global()->bounded(256));
  return bytes;
}

// The stored size of a plaintext: whole cipher blocks, one more when it fills its last.
quint64 encryptedSize(qsizetype plain) { return quint64(plain / 16 + 1) * 16; }

class OrvantaTransfersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Storage::login(), std::nullopt);
    ASSERT_EQ(env.server().getContractInfo(), std::nullopt);  // the capacity the upload checks
    docs_ = env.model().Insert(env.model().RootFolder(), u"Docs", fakecloud::kFolder).entry.fileNo;
    ASSERT_TRUE(QDir().mkpath(local_));
  }

  QString local(const QString& name) const { return local_ + QLatin1Char('/') + name; }
  std::optional<fakecloud::Entry> at(const QString& path) {
    return env.model().FindPath(path.toStdU16String());
  }
  std::string stored(const QString& path) { return env.model().StoredBytes(at(path)->storageFileNo); }
  std::size_t entriesInDocs() { return env.model().Children(docs_).size(); }

  // Uploads the bytes as the file at kCloudPath through the public folder-transfer entry, which
  // restores the previous version after a failure; the error, or nothing.
  std::optional<Error> upload(const QByteArray& bytes, TransferReports* reports = nullptr,
                              const QDateTime& date = kDate) {
    writeFile(local("up.bin"), bytes);
    const auto storage = Storage::storage();
    storage->uploadFromLocalPath(local("up.bin"), kCloudPath, date, false, {},
                                 reports ? reports->callback() : TransferCallback());
    if (reports) reports->operationReturned();
    return storage->error();
  }
  // Downloads kCloudPath into local("down.bin"); the error, or nothing.
  std::optional<Error> download(TransferReports* reports = nullptr) {
    const auto storage = Storage::storage();
    storage->downloadFileFromCloudPath(kCloudPath, local("down.bin"), kDate, at(kCloudPath)->size,
                                       reports ? reports->callback() : TransferCallback());
    if (reports) reports->operationReturned();
    return storage->error();
  }
  // Whether the engine lets go of every file it holds open within 20 seconds.
  static bool engineFilesClosed() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (EngineOpenFileCountForTesting() > 0) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // Temporary files left in the temporary folder or beside the local files.
  QStringList leftovers() const {
    QStringList found = QDir(Util::temporaryDirectory()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : QDir(local_).entryList(QDir::Files | QDir::Hidden))
      if (name.startsWith(QLatin1Char('.'))) found.append(name);
    return found;
  }

  testing::OrvantaTestCloud env;
  uint64_t docs_ = 0;
  const QString local_ = QDir::homePath() + QStringLiteral("/local");
};

TEST_F(OrvantaTransfersTest, FilesRoundTripEncryptedWithProgressAddingUpToTheStoredSize) {
  for (const qsizetype size : {qsizetype(0), qsizetype(65536), qsizetype(200 * 1024 + 123)}) {
    SCOPED_TRACE(size);
    const QByteArray plain = randomBytes(size);
    const quint64 storedSize = encryptedSize(size);
    TransferReports up;
    ASSERT_EQ(upload(plain, &up), std::nullopt);
    EXPECT_EQ(up.finished(), storedSize);
    EXPECT_EQ(up.progressSum(), storedSize);
    EXPECT_FALSE(up.late());
    EXPECT_EQ(up.paths(), QStringList({kCloudPath, local("up.bin")}));

    ASSERT_TRUE(at(kCloudPath));
    EXPECT_EQ(at(kCloudPath)->uploadComplete, 1u) << "a finished upload never looks unfinished";
    EXPECT_EQ(at(kCloudPath)->modifyTime, 1600000000u);
    const std::string bytes = stored(kCloudPath);
    EXPECT_EQ(bytes.size(), storedSize);
    EXPECT_EQ(QByteArray::fromStdString(bytes).indexOf(plain.left(64)), size == 0 ? 0 : -1)
        << "the fake holds ciphertext";
    ASSERT_EQ(Storage::storage()->cryptFile(FileCipher::kEncrypt, local("up.bin"), local("whole.enc")), 0);
    EXPECT_EQ(QByteArray::fromStdString(bytes), readFile(local("whole.enc")))
        << "chunk by chunk the stored bytes are those of the whole file's encryption";
    QFile::remove(local("whole.enc"));

    writeFile(local("down.bin"), "old local bytes");
    TransferReports down;
    ASSERT_EQ(download(&down), std::nullopt);
    EXPECT_EQ(readFile(local("down.bin")), plain);
    EXPECT_EQ(down.finished(), storedSize);
    EXPECT_EQ(down.progressSum(), storedSize);
    EXPECT_FALSE(down.late());
    EXPECT_EQ(leftovers(), QStringList());
  }
  // Each upload but the first moved its predecessor to the trash; each download the old local
  // file to the user's Trash.
  EXPECT_EQ(env.model().Bin().size(), 2u);
  EXPECT_EQ(entriesInDocs(), 1u);
  EXPECT_EQ(QDir(QDir::homePath() + "/.local/share/Trash/files").entryList(QDir::Files).size(), 3);
}

TEST_F(OrvantaTransfersTest, AnUploadWithoutADateSetsNoTime) {
  ASSERT_EQ(upload("abc", nullptr, QDateTime()), std::nullopt);
  EXPECT_EQ(env.cloud().Udm().CountOf(udm::kModifyTime), 0u);
  EXPECT_NE(at(kCloudPath)->modifyTime, 0u);
}

TEST_F(OrvantaTransfersTest, AFileNeverReplacesAFolder) {
  const uint64_t folder = env.model().Insert(docs_, u"data.bin", fakecloud::kFolder).entry.fileNo;
  const auto failure = upload("abc");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->domain, StorageDomain::kOrvanta);
  EXPECT_EQ(failure->code, -112);
  ASSERT_TRUE(at(kCloudPath));
  EXPECT_EQ(at(kCloudPath)->fileNo, folder);
  EXPECT_TRUE(at(kCloudPath)->IsFolder());
  EXPECT_TRUE(env.model().Bin().empty());
  EXPECT_EQ(leftovers(), QStringList());
}

// A paused upload holds before its first chunk; resumed, it finishes. Paused again and then
// cancelled, it ends with 3072, leaves no entry of its own, and the version it moved aside is
// back in place.
TEST_F(OrvantaTransfersTest, PauseHoldsTheUploadAndCancelBringsThePreviousVersionBack) {
  const QByteArray first = randomBytes(150000);
  const QByteArray second = randomBytes(150000);
  const auto pausedUpload = [&](const QByteArray& bytes, std::shared_ptr<Storage> storage) {
    writeFile(local("up.bin"), bytes);
    storage->setPauseFlag(true);
    const std::size_t opens = env.cloud().Ufr().CountOf(UfrServer::kOpen);
    auto done = std::async(std::launch::async, [storage, this] {
      storage->uploadFromLocalPath(local("up.bin"), kCloudPath, kDate, false, {}, nullptr);
    });
    EXPECT_TRUE(env.cloud().Ufr().WaitForRequests(UfrServer::kOpen, opens + 1, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(env.cloud().Storage().CountOf(StorageServer::kWrite), 0u) << "nothing is written while paused";
    return done;
  };

  const auto resumed = Storage::storage();
  auto done = pausedUpload(first, resumed);
  resumed->setPauseFlag(false);
  done.get();
  ASSERT_EQ(resumed->error(), std::nullopt);
  const uint64_t previous = at(kCloudPath)->fileNo;
  env.cloud().Storage().ClearLog();

  const auto cancelled = Storage::storage();
  done = pausedUpload(second, cancelled);
  cancelled->cancel();
  done.get();
  ASSERT_TRUE(cancelled->error());
  EXPECT_EQ(cancelled->error()->code, StorageCode::kCancelled);
  ASSERT_TRUE(at(kCloudPath));
  EXPECT_EQ(at(kCloudPath)->fileNo, previous);
  EXPECT_EQ(entriesInDocs(), 1u);
  EXPECT_TRUE(env.model().Bin().empty());
  ASSERT_EQ(download(), std::nullopt);
  EXPECT_EQ(readFile(local("down.bin")), first);
  EXPECT_EQ(leftovers(), QStringList());
}

// The next chunk is read while the current one is written. A local file that shrinks under a
// paused upload fails it when the chunk after the one read ahead comes short, and the previous
// cloud version stays.
TEST_F(OrvantaTransfersTest, ALocalFileShrinkingDuringTheUploadFailsItWithoutLoss) {
  const QByteArray previous = randomBytes(1000);
  ASSERT_EQ(upload(previous), std::nullopt);
  writeFile(local("up.bin"), randomBytes(300000));
  const auto storage = Storage::storage();
  storage->setPauseFlag(true);
  const std::size_t opens = env.cloud().Ufr().CountOf(UfrServer::kOpen);
  auto done = std::async(std::launch::async, [storage, this] {
    storage->uploadFromLocalPath(local("up.bin"), kCloudPath, kDate, false, {}, nullptr);
  });
  ASSERT_TRUE(env.cloud().Ufr().WaitForRequests(UfrServer::kOpen, opens + 1, std::chrono::seconds(30)));
  ASSERT_TRUE(QFile::resize(local("up.bin"), 70000));
  storage->setPauseFlag(false);
  done.get();
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, StorageCode::kLocalFailure);
  EXPECT_EQ(entriesInDocs(), 1u);
  ASSERT_EQ(download(), std::nullopt);
  EXPECT_EQ(readFile(local("down.bin")), previous);
  EXPECT_EQ(leftovers(), QStringList());
}

// The fake fails in the middle of an upload over an existing file: the previous cloud version
// is back in place, the local file untouched, and nothing of the failed upload stays. The
// engine answers writes ahead of the storage server, so a failing server fails every write from
// the failing one on (the writes behind it meet the fault too), and a longer upload fails with
// the engine's write window full.
TEST_F(OrvantaTransfersTest, AnUploadFailingMidwayLosesNeitherThePreviousVersionNorTheLocalFile) {
  const QByteArray previous = randomBytes(100000);
  ASSERT_EQ(upload(previous), std::nullopt);
  const auto failWritesFrom = [&](int first, ServerFault fault) {
    for (int n = 1; n < first; ++n)
      env.cloud().Storage().FailNext(StorageServer::kWrite, {ServerFault::Kind::Pass});
    env.cloud().Storage().FailNext(StorageServer::kWrite, fault, 100);
  };
  const struct {
    const char* name;
    int size;
    std::function<void()> fault;
  } cases[] = {
      {"refused insert", 200000,
       [&] {
         env.cloud().Udm().FailNext(udm::kInsert, {ServerFault::Kind::Result, -5});
       }},
      {"refused write", 200000,
       [&] {
         failWritesFrom(2, {ServerFault::Kind::Result, -5});
       }},
      {"dropped link", 200000, [&] { failWritesFrom(1, {ServerFault::Kind::Drop}); }},
      {"refused write, window full", 20 * 65536,
       [&] {
         failWritesFrom(12, {ServerFault::Kind::Result, -5});
       }},
      {"storage server gone, window full", 20 * 65536,
       [&] { failWritesFrom(12, {ServerFault::Kind::Drop}); }},
      {"refused close", 200000,
       [&] {
         env.cloud().Ufr().FailNext(UfrServer::kClose, {ServerFault::Kind::Result, -5});
       }},
      {"refused time", 200000,
       [&] {
         env.cloud().Udm().FailNext(udm::kModifyTime, {ServerFault::Kind::Result, -5});
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const uint64_t before = at(kCloudPath)->fileNo;
    test.fault();
    const QByteArray attempt = randomBytes(test.size);
    EXPECT_TRUE(upload(attempt));
    env.cloud().Storage().ClearFaults();
    env.cloud().Ufr().ClearFaults();
    env.cloud().Udm().ClearFaults();
    EXPECT_EQ(readFile(local("up.bin")), attempt);
    ASSERT_TRUE(at(kCloudPath));
    EXPECT_EQ(at(kCloudPath)->fileNo, before);
    EXPECT_EQ(entriesInDocs(), 1u);
    EXPECT_TRUE(env.model().Bin().empty());
    ASSERT_EQ(download(), std::nullopt);
    EXPECT_EQ(readFile(local("down.bin")), previous);
    EXPECT_EQ(leftovers(), QStringList());
  }
}

// The engine answers writes ahead of the storage server, so a refused last write shows only at
// the complete close. Such an upload, like one whose close is refused, is given up with an
// unfinished close, and the engine lets go of the file, and the next upload of the file goes
// through.
TEST_F(OrvantaTransfersTest, AnUploadFailingAtItsCloseLeavesNoFileOpenInTheEngine) {
  constexpr int kSize = 200000;  // four writes, all within the engine's window
  const struct {
    const char* name;
    std::function<void()> fault;
  } cases[] = {
      {"last write refused",
       [&] {
         for (int n = 1; n < 4; ++n)
           env.cloud().Storage().FailNext(StorageServer::kWrite, {ServerFault::Kind::Pass});
         env.cloud().Storage().FailNext(StorageServer::kWrite, {ServerFault::Kind::Result, -5}, 100);
       }},
      {"close refused",
       [&] {
         env.cloud().Ufr().FailNext(UfrServer::kClose, {ServerFault::Kind::Result, -5});
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    test.fault();
    const QByteArray attempt = randomBytes(kSize);
    EXPECT_TRUE(upload(attempt));
    env.cloud().Storage().ClearFaults();
    env.cloud().Ufr().ClearFaults();
    EXPECT_TRUE(engineFilesClosed()) << "the engine keeps the file open";

    ASSERT_EQ(upload(attempt), std::nullopt);
    ASSERT_EQ(download(), std::nullopt);
    EXPECT_EQ(readFile(local("down.bin")), attempt);
  }
}

// Over an uplink of 20 KB/s one 64 KiB write takes over three seconds. Three writes sharing it
// would each outlast the engine's five-second limit, however often they are sent again; the engine
// keeps to one connection there, and the upload goes through. (Four whole chunks show it as well
// as a large file would: the first three writes already share the link.)
TEST_F(OrvantaTransfersTest, AnUploadOverASlowUplinkGoesThrough) {
  const QByteArray plain = randomBytes(4 * 65536);
  env.cloud().ThrottleUploads(20000);
  EXPECT_EQ(upload(plain), std::nullopt);
  env.cloud().ThrottleUploads(0);
  EXPECT_EQ(env.cloud().Storage().CountOf(StorageServer::kOpen), 1u) << "further connections on a full link";
  ASSERT_EQ(download(), std::nullopt);
  EXPECT_EQ(readFile(local("down.bin")), plain);
}

// An insert whose reply was lost (-916) is repeated; the repeat finds the unfinished entry the
// first attempt made (-112) and the upload carries on with it. (The engine's listing does not
// know that entry, so the stored bytes are checked at the fake.)
TEST_F(OrvantaTransfersTest, ARepeatedInsertCarriesOnWithTheUnfinishedEntryItMade) {
  env.cloud().Udm().FailNext(udm::kInsert, {ServerFault::Kind::Applied, -916});
  const QByteArray plain = randomBytes(70000);
  ASSERT_EQ(upload(plain), std::nullopt);
  std::vector<int> inserts;
  for (const fakecloud::LoggedFrame& frame : env.cloud().Udm().Requests())
    if (frame.header.code == udm::kInsert) inserts.push_back(frame.result);
  EXPECT_EQ(inserts, std::vector<int>({-916, -112}));
  EXPECT_EQ(entriesInDocs(), 1u);
  EXPECT_EQ(at(kCloudPath)->uploadComplete, 1u);

  writeFile(local("stored.bin"), QByteArray::fromStdString(stored(kCloudPath)));
  ASSERT_EQ(Storage::storage()->cryptFile(FileCipher::kDecrypt, local("stored.bin"), local("plain.bin")), 0);
  EXPECT_EQ(readFile(local("plain.bin")), plain);
}

// A storage server that stays silent once is outwaited by the engine's own retry (the client
// API's 30 s limit cannot be shortened from here, so the fake never stays silent that long): the
// transfer goes through with every byte.
TEST_F(OrvantaTransfersTest, ASilentStorageServerIsOutwaitedWithoutLoss) {
  // The engine leaves the silent server after two seconds rather than its five.
  struct ShortBlockTimeout {
    ShortBlockTimeout() { EngineSetBlockTimeoutForTesting(2); }
    ~ShortBlockTimeout() { EngineSetBlockTimeoutForTesting(5); }
  } shortBlockTimeout;
  const QByteArray plain = randomBytes(150000);
  env.cloud().Storage().FailNext(StorageServer::kWrite, {ServerFault::Kind::Pass});
  env.cloud().Storage().FailNext(StorageServer::kWrite, {ServerFault::Kind::Silence});
  ASSERT_EQ(upload(plain), std::nullopt);
  env.cloud().Storage().FailNext(StorageServer::kRead, {ServerFault::Kind::Pass});
  env.cloud().Storage().FailNext(StorageServer::kRead, {ServerFault::Kind::Silence});
  ASSERT_EQ(download(), std::nullopt);
  EXPECT_EQ(readFile(local("down.bin")), plain);
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(OrvantaTransfersTest, AFailedDownloadKeepsTheOldLocalFile) {
  ASSERT_EQ(upload(randomBytes(150000)), std::nullopt);
  const struct {
    const char* name;
    std::function<void()> fault;
  } cases[] = {
      {"refused open",
       [&] {
         env.cloud().Ufr().FailNext(UfrServer::kOpen, {ServerFault::Kind::Result, -5});
       }},
      {"refused read",
       [&] {
         env.cloud().Storage().FailNext(StorageServer::kRead, {ServerFault::Kind::Pass});
         env.cloud().Storage().FailNext(StorageServer::kRead, {ServerFault::Kind::Result, -5}, 6);
       }},
      {"dropped link",
       [&] { env.cloud().Storage().FailNext(StorageServer::kRead, {ServerFault::Kind::Drop}, 6); }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    writeFile(local("down.bin"), "old local bytes");
    test.fault();
    TransferReports reports;
    EXPECT_TRUE(download(&reports));
    env.cloud().Storage().ClearFaults();
    env.cloud().Ufr().ClearFaults();
    EXPECT_EQ(readFile(local("down.bin")), "old local bytes");
    EXPECT_FALSE(reports.finished());
    EXPECT_FALSE(reports.late());
    EXPECT_EQ(leftovers(), QStringList());
  }

  // A cancelled download ends with 3072 and also keeps the old file.
  writeFile(local("down.bin"), "old local bytes");
  const auto storage = Storage::storage();
  storage->cancel();
  storage->downloadFileFromCloudPath(kCloudPath, local("down.bin"), kDate, at(kCloudPath)->size, nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, StorageCode::kCancelled);
  EXPECT_EQ(readFile(local("down.bin")), "old local bytes");
  EXPECT_EQ(leftovers(), QStringList());
}

// Stored bytes whose last block does not decrypt to valid padding are found only after every
// chunk was decrypted into the hidden file; that file goes and the old local file stays.
TEST_F(OrvantaTransfersTest, ADownloadThatDoesNotDecryptKeepsTheOldLocalFile) {
  QByteArray plain = randomBytes(150000);
  plain.replace(0, 16, QByteArray(16, '\0'));
  ASSERT_EQ(upload(plain), std::nullopt);
  // The first stored block is the zero block's ciphertext; as the last block it decrypts to a
  // padding length of 0, which no padding has.
  const fakecloud::Entry entry = *at(kCloudPath);
  env.model().WriteStored(entry.storageFileNo, entry.size - 16, stored(kCloudPath).substr(0, 16));

  writeFile(local("down.bin"), "old local bytes");
  TransferReports reports;
  const std::optional<Error> failure = download(&reports);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, StorageCode::kLocalFailure);
  EXPECT_EQ(readFile(local("down.bin")), "old local bytes");
  EXPECT_FALSE(reports.finished());
  EXPECT_EQ(leftovers(), QStringList());
}

}  // namespace
}  // namespace kc
