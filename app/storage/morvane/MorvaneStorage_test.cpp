// The scripted HTTP storage against the fake service: a Server logged in to the fake account web
// API, whose server list names the fake's Morvane API on a loopback port, and the real kcsmv
// library running the bundle's protocol scripts.
#include "MorvaneStorage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "AppLog.h"
#include "Bundle.h"
#include "FileManagerUtil.h"
#include "MorvaneServer.h"
#include "QtTestPrinters.h"
#include "StorageError.h"
#include "morvane/testsupport/MorvaneTestAccount.h"
#include "testsupport/HostileNames.h"
#include "testsupport/LocalFiles.h"
#include "testsupport/StorageTestAccount.h"
#include "testsupport/TransferReports.h"

namespace kc {
namespace {

using fakecloud::AccountModel;
using Reports = testing::TransferReports;
using testing::readFile;
using testing::writeFile;

// The tests size their files from this step, so that an upload takes a known number of requests: 2
// * kStep + 100 plain bytes encrypt to 524400 bytes, which go out as three parts, the last one
// short.
constexpr quint64 kStep = 262144;  // what the scripts send per upload step

// The bytes depend on their place, so a step that is lost, repeated or swapped shows in a
// comparison. The i * 7 term alone repeats after 256 bytes and would look the same in each step; i
// / 251 shifts it, so bytes exactly one step (262144) apart differ by 20 or 21 modulo 256. Byte
// 251, for example, is (1757 + 1) & 0xFF = 222.
QByteArray pattern(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The cipher pads to whole blocks of 16 bytes and adds at least one byte, so the result is
// strictly larger than the plain size: 0 gives 16, 6 gives 16, 16 gives 32 and 1000 gives 1008.
// Listings, progress sums and download sizes are in these encrypted bytes.
quint64 encryptedSize(qsizetype plainSize) { return quint64(plainSize / 16 + 1) * 16; }

// Each test gets a new fixture with its own fake account and fake service. Tests prepare cloud
// content straight in the model, act through Storage, and then check three places: the model, the
// service's request log and the local folder.
class MorvaneStorageTest : public ::testing::Test {
 protected:
  // The members are already initialised here, so local_ names a folder inside the test account's
  // home; writeFile() and the downloads put their files there.
  MorvaneStorageTest() { QDir().mkpath(local_); }
  // Uploads may leave work on the global queue, such as a thumbnail. This body runs before the
  // members are destroyed, so waiting here keeps that work from reaching an account or service
  // that is gone.
  ~MorvaneStorageTest() override { Dispatch::waitForGlobalQueue(); }

  static Server& server() { return testing::StorageTestAccount::server(); }
  AccountModel& model() { return account_.model(); }
  std::shared_ptr<Storage> storage() { return Storage::storage(); }
  QString local(const QString& name) const { return local_ + QLatin1Char('/') + name; }

  // Reads the key from the logged-in server and dereferences the parse result unchecked, so it may
  // be called only while the account has a valid secret key.
  QByteArray key() const { return *FileCipher::keyFromHexText(server().secretKey()); }
  // Encrypts through two temporary files, since the cipher works on files, and removes both so
  // that leftovers() does not count them. Comparing the result with stored() relies on the cipher
  // giving the same bytes for the same key and plaintext.
  QByteArray encrypt(const QByteArray& plain) const {
    const QString in = Util::temporaryFile(), out = Util::temporaryFile();
    writeFile(in, plain);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(FileCipher::cryptFile(FileCipher::kEncrypt, key(), in, out), 0);
    const QByteArray cipher = readFile(out);
    QFile::remove(in);
    QFile::remove(out);
    return cipher;
  }
  // A cloud file holding the plaintext as the client stores it.
  void seed(const QString& path, const QByteArray& plain) {
    // The path must contain a slash. "/docs/sub/deep.txt" splits into the folder "/docs/sub",
    // which is made when missing, and the name "deep.txt". Everything goes straight into the
    // model, so seeding needs no request to the service, and the file is dated by the model's
    // clock: call SetNow() first when a test checks dates.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const uint64_t folder = model().MakePath(path.left(slash).toStdU16String()).entry.fileNo;
    const QByteArray cipher = encrypt(plain);
    model().SeedFile(folder, path.mid(slash + 1).toStdU16String(), cipher.toStdString());
  }
  // The bytes the fake keeps for the cloud path.
  QByteArray stored(const QString& path) {
    // A missing path gives a marker text instead of a failure, so that a comparison with the
    // expected ciphertext fails and prints "<missing>". The marker cannot be mistaken for an empty
    // file, which is stored as 16 bytes.
    const std::optional<fakecloud::Entry> entry = model().FindPath(path.toStdU16String());
    if (!entry) return "<missing>";
    return QByteArray::fromStdString(model().StoredBytes(entry->storageFileNo));
  }
  // Keeps the order of the listing, so comparisons check the order too. The slash after a folder's
  // name is added here and is not part of the entry's name.
  QStringList names(const QList<CloudEntry>& entries) {
    QStringList found;
    for (const CloudEntry& entry : entries) found.append(entry.name + (entry.isDirectory ? "/" : ""));
    return found;
  }
  // Temporary files of the application's private folder and hidden files beside the downloads.
  QStringList leftovers() const {
    // Looks at the two places where operations put temporary files. In the local folder just names
    // with a leading dot count, because the tests' own files lie there as well.
    QStringList found = QDir(Util::temporaryDirectory()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : QDir(local_).entryList(QDir::Files | QDir::Hidden))
      if (name.startsWith(QLatin1Char('.'))) found.append(name);
    return found;
  }

  // The order of these members matters: account_ and morvane_ refer into cloud_, and local_ is
  // built from account_, so each must come after what it uses.
  testing::MorvaneTestAccount cloud_;
  testing::StorageTestAccount& account_ = cloud_.account;
  fakecloud::MorvaneServer& morvane_ = cloud_.morvane;
  const QString local_ = QString::fromStdString((account_.home().path() / "local").string());
};

TEST_F(MorvaneStorageTest, ListsMakesFoldersRenamesMovesAndRemoves) {
  const auto storage = Storage::storage();
  storage->mkdir("/docs", {});
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  // A folder that exists already counts as made.
  storage->mkdir("/docs", {});
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  // The clock is set before the files are seeded, because the modification date of report.txt is
  // checked below.
  model().SetNow(1700000000);
  seed("/docs/report.txt", "report");
  seed("/docs/README", "read me");
  seed("/docs/a.jpg", "picture");
  seed("/docs/a.jpg$thumb", "thumbnail");
  storage->mkdir("/docs/old", {});

  const QList<CloudEntry> listed = storage->getList("/docs");
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  // The folder holds five items but lists four: "a.jpg$thumb" does not appear on its own.
  ASSERT_EQ(names(listed), QStringList({"README", "a.jpg", "old/", "report.txt"}));
  const Bundle& bundle = Bundle::mainBundle();
  // A name without an extension gets the general type; "report.txt" below gets its extension in
  // capitals before the word for a file.
  EXPECT_EQ(listed[0].kind, bundle.localizedString("generalFileType"));
  EXPECT_EQ(listed[2].kind, bundle.localizedString("folderType"));
  const CloudEntry& report = listed[3];
  EXPECT_EQ(report.kind, "TXT " + bundle.localizedString("fileType"));
  EXPECT_EQ(report.path, "/docs/report.txt");
  EXPECT_EQ(report.href, "/docs/report.txt");
  EXPECT_EQ(report.size, encryptedSize(6));
  EXPECT_EQ(report.modDate, QDateTime::fromSecsSinceEpoch(1700000000));
  EXPECT_EQ(storage->getList("/").value(0).path, "/docs") << "no doubled slash below the root";
  ASSERT_TRUE(listed[1].thumbnail) << "the sibling is folded into its picture";
  EXPECT_EQ(listed[1].thumbnail->path, "/docs/a.jpg$thumb");

  // rename() takes the bare new name and move() the folder to move into; neither takes a full
  // target path.
  storage->rename("/docs/report.txt", "final.txt");
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  storage->move("/docs/a.jpg", "/docs/old");
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(names(storage->getList("/docs/old")), QStringList({"a.jpg"}));
  EXPECT_TRUE(model().FindPath(u"/docs/old/a.jpg$thumb")) << "the sibling moves along";
  EXPECT_EQ(names(storage->getList("/docs")), QStringList({"README", "final.txt", "old/"}));

  // The folder goes to the trash as one entry, although it still holds a.jpg and its sibling. With
  // README shredded and "/docs/gone" never there, that makes the single trash item counted below.
  storage->remove("/docs/old", false);
  EXPECT_FALSE(storage->error());
  storage->remove("/docs/gone", false);
  EXPECT_FALSE(storage->error()) << "an item that is already gone counts as removed";
  storage->remove("/docs/README", true);
  EXPECT_FALSE(storage->error());
  EXPECT_EQ(names(storage->getList("/docs")), QStringList({"final.txt"}));
  EXPECT_EQ(model().Bin().size(), 1u) << "shredded items skip the trash";

  // Read while "/docs/old" is in the trash: the used size includes the trash, so the real size is
  // what remains after taking it off.
  const StorageInfo info = storage->getStorageInfo();
  ASSERT_FALSE(storage->error());
  EXPECT_EQ(info.maxSize, model().CapacityBytes());
  EXPECT_EQ(info.useSize, model().UsedBytes());
  EXPECT_EQ(info.trashSize, model().BinBytes());
  EXPECT_EQ(info.realSize, info.useSize - info.trashSize);
}

// Listings the service gets wrong: an entry whose href leads into another folder would pass for
// the "report.txt" beside it, and a folder named "folder/" is listed as "folder", where the
// service then finds nothing. A caller that asks for them gets the rest of the tree and the
// folder it cannot list; any other failure below still fails the tree.
TEST_F(MorvaneStorageTest, ListingsLeaveOutEntriesOutsideTheirFolderAndCanPassOverAFolderNotFound) {
  seed("/docs/report.txt", "report");
  seed("/docs/decoy.txt", "decoy");
  seed("/docs/folder/inner.txt", "inner");
  seed("/docs/sub/deep.txt", "deep");
  // These names cannot be made through the client, so they are set in the model after seeding. The
  // decoy's path becomes "/docs/elsewhere/report.txt", whose last part equals the real file's
  // name.
  for (const auto& [path, name] :
       {std::pair{u"/docs/decoy.txt", u"elsewhere/report.txt"}, std::pair{u"/docs/folder", u"folder/"}})
    fakecloud::HostileNames::Rename(model(), model().FindPath(path)->fileNo, name);
  const auto storage = Storage::storage();
  const QList<CloudEntry> listed = storage->getList("/docs");
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  // The decoy is gone from the listing, while the real report.txt keeps its own path and href. The
  // badly named folder stays, because its entry itself lies in "/docs".
  EXPECT_EQ(names(listed), QStringList({"folder/", "report.txt", "sub/"}));
  EXPECT_EQ(listed.value(1).path, "/docs/report.txt");
  EXPECT_EQ(listed.value(1).href, "/docs/report.txt");

  storage->getListAll("/docs");
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 404) << "unless asked for them, a folder not found fails the tree";

  QStringList unlisted;
  QStringList paths;
  // With the list given, a folder that answers 404 is recorded there and the walk goes on: the
  // folder's own entry is returned, "inner.txt" below it is missing, and "/docs/sub" is still
  // walked to its end.
  for (const CloudEntry& entry : storage->getListAll("/docs", &unlisted)) paths.append(entry.path);
  EXPECT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(paths, QStringList({"/docs/folder", "/docs/report.txt", "/docs/sub", "/docs/sub/deep.txt"}));
  EXPECT_EQ(unlisted, QStringList{"/docs/folder"});

  // A 503 says nothing about whether the folder exists, so it must not be passed over like a 404;
  // otherwise a caller could take an incomplete tree for the whole one.
  morvane_.FailUnder("/docs/sub", 503);
  unlisted.clear();
  storage->getListAll("/docs", &unlisted);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 503);
  morvane_.ClearFaults();
}

// All cases run on one object, so each call must also replace the error of the call before it.
// Type 3 marks a refusal by the service, whose HTTP status is the code. A folder over a file's
// name keeps the plain 409, unlike a folder over an existing folder, which counts as made.
TEST_F(MorvaneStorageTest, RefusalsOfTheServiceLeaveTheirStatus) {
  model().MakePath(u"/docs");
  seed("/docs/a.txt", "a");
  const auto storage = Storage::storage();
  const struct {
    const char* name;
    std::function<void()> call;
    int code;
  } cases[] = {
      {"list of a missing folder", [&] { EXPECT_TRUE(storage->getList("/gone").isEmpty()); }, 404},
      {"mkdir of a name a file has", [&] { storage->mkdir("/docs/a.txt", {}); }, 409},
      {"rename of a missing item", [&] { storage->rename("/gone", "x"); }, 404},
      {"restore of no trash item", [&] { storage->restore("/99/gone", std::nullopt); }, 404},
  };
  for (const auto& test : cases) {
    test.call();
    ASSERT_TRUE(storage->error()) << test.name;
    EXPECT_EQ(storage->error()->domain, "MORVANE") << test.name;
    EXPECT_TRUE(StorageError::isStorageError(*storage->error())) << test.name;
    EXPECT_EQ(StorageError::type(*storage->error()), 3) << test.name;
    EXPECT_EQ(storage->error()->code, test.code) << test.name;
  }
}

TEST_F(MorvaneStorageTest, UploadAndDownloadKeepTheBytesEncryptedAtTheService) {
  model().MakePath(u"/docs");
  const QDateTime modDate = QDateTime::fromSecsSinceEpoch(1650000000);
  // The sizes cover an empty file (16 encrypted bytes, so there is still something to send), a
  // file within one step (1008) and one of three steps (524400). The cloud name stays the same, so
  // the second and third uploads replace an earlier version.
  for (const qsizetype size : {qsizetype(0), qsizetype(1000), qsizetype(2 * kStep + 100)}) {
    SCOPED_TRACE(size);
    const QByteArray plain = pattern(size);
    writeFile(local("up.bin"), plain);
    const auto storage = Storage::storage();
    Reports up;
    storage->uploadFileFromLocalPath(local("up.bin"), "/docs/up.bin", modDate, "overwrite", up.callback());
    // Marks the moment the operation returned, which late() needs to tell whether a callback came
    // afterwards. It must follow the call directly.
    up.operationReturned();
    ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
    EXPECT_EQ(stored("/docs/up.bin"), encrypt(plain)) << "the service keeps the ciphertext";
    EXPECT_EQ(up.count(TransferType::kStarted), 1);
    EXPECT_EQ(up.finished(), encryptedSize(size));
    // Progress reports carry increments, not running totals, so their sum has to equal the size
    // given by the finishing report.
    EXPECT_EQ(up.progressSum(), encryptedSize(size));
    EXPECT_EQ(up.paths(), QStringList({local("up.bin")})) << "uploads report the local path";
    EXPECT_FALSE(up.late());

    // The upload is the sole item in the folder. Its listed size is the encrypted one, which is
    // what the download below has to be given.
    const CloudEntry listed = storage->getList("/docs").value(0);
    EXPECT_EQ(listed.modDate, modDate);
    // Each round starts with an old local file in place, so each download has one to move away;
    // the three rounds give the three files counted in the Trash at the end.
    writeFile(local("down.bin"), "the old local file");
    Reports down;
    storage->downloadFileFromCloudPath("/docs/up.bin", local("down.bin"), modDate, listed.size,
                                       down.callback());
    down.operationReturned();
    ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
    EXPECT_EQ(readFile(local("down.bin")), plain);
    EXPECT_EQ(QFileInfo(local("down.bin")).lastModified(), modDate);
    EXPECT_EQ(down.finished(), encryptedSize(size));
    EXPECT_EQ(down.progressSum(), encryptedSize(size));
    EXPECT_EQ(down.paths(), QStringList({"/docs/up.bin"})) << "downloads report the cloud path";
    EXPECT_FALSE(down.late());
    EXPECT_EQ(leftovers(), QStringList());
  }
  // The three replaced files all had the name down.bin, so the count also shows that a later one
  // did not overwrite an earlier one in the Trash.
  const QString trashed = QString::fromStdString((account_.home().dataHome() / "Trash/files").string());
  EXPECT_EQ(QDir(trashed).entryList(QDir::Files).size(), 3) << "each old local file went to the Trash";
}

TEST_F(MorvaneStorageTest, APictureGetsItsThumbnailSiblingAfterTheUpload) {
  model().MakePath(u"/docs");
  // The picture is not square and its extension is in capitals, so the test also covers
  // recognising "JPG" regardless of case; the thumbnail still comes out as 128 by 128.
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(local("pic.JPG"), "JPG"));
  Reports reports;
  const auto storage = Storage::storage();
  storage->uploadFileFromLocalPath(local("pic.JPG"), "/docs/pic.JPG", {}, "overwrite", reports.callback());
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  // The thumbnail is made and sent on the global queue and may not be finished when the upload
  // returns. Without this wait the count and the listing below would depend on timing.
  Dispatch::waitForGlobalQueue();
  EXPECT_EQ(reports.count(TransferType::kThumbnailUploaded), 1);

  const QList<CloudEntry> listed = storage->getList("/docs");
  ASSERT_EQ(names(listed), QStringList({"pic.JPG"}));
  ASSERT_TRUE(listed[0].thumbnail);
  const QImage thumbnail = storage->getThumnbnailAtPath(listed[0].thumbnail->path, listed[0].thumbnail->size,
                                                        listed[0].thumbnail->modDate);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(thumbnail.size(), QSize(128, 128)) << "the sibling holds the decrypted thumbnail";
}

// The cloud path does not exist, so a request would fail with 404. Size 0 means a file with no
// ciphertext at all; an empty file uploaded by the client has 16 bytes and takes the normal route.
TEST_F(MorvaneStorageTest, ADownloadOfSizeZeroMakesAnEmptyFileWithoutAskingTheService) {
  Reports reports;
  const auto storage = Storage::storage();
  storage->downloadFileFromCloudPath("/not/asked", local("empty"), {}, 0, reports.callback());
  ASSERT_FALSE(storage->error());
  EXPECT_EQ(readFile(local("empty")), QByteArray());
  EXPECT_EQ(reports.count(TransferType::kStarted), 1);
  EXPECT_EQ(reports.finished(), 0u);
  EXPECT_TRUE(morvane_.Requests().empty());
}

TEST_F(MorvaneStorageTest, AFailedDownloadKeepsTheLocalFileAndLeavesNoTemporaryFile) {
  seed("/docs/a.bin", "cloud bytes");
  const struct {
    const char* name;
    std::function<void()> fault;
    int code;
  } cases[] = {
      {"missing file", [] {}, 404},
      {"service error while sending", [this] { morvane_.FailNext("download", 503); }, 503},
  };
  for (const auto& test : cases) {
    // Written anew for each case, so that one case cannot hide damage done by another.
    writeFile(local("a.bin"), "local bytes");
    test.fault();
    Reports reports;
    const auto storage = Storage::storage();
    // The expected code also chooses the path: the 404 case needs no injected fault, just a name
    // that is not there. The size 32 is not zero, so the service is really asked.
    const QString cloudPath = test.code == 404 ? "/docs/missing.bin" : "/docs/a.bin";
    storage->downloadFileFromCloudPath(cloudPath, local("a.bin"), {}, 32, reports.callback());
    reports.operationReturned();
    ASSERT_TRUE(storage->error()) << test.name;
    EXPECT_EQ(storage->error()->code, test.code) << test.name;
    EXPECT_EQ(readFile(local("a.bin")), "local bytes") << test.name;
    EXPECT_FALSE(reports.finished()) << test.name;
    EXPECT_FALSE(reports.late()) << test.name;
    EXPECT_EQ(leftovers(), QStringList()) << test.name;
  }

  // A ciphertext that does not decrypt under the key.
  const uint64_t docs = model().FindPath(u"/docs")->fileNo;
  // Seeded directly, because seed() would encrypt it. The 32 bytes are two whole cipher blocks, so
  // the length alone does not give the file away: the transfer succeeds and the failure comes from
  // decrypting, hence the local code instead of an HTTP status.
  model().SeedFile(docs, u"plain.bin", std::string(32, 'x'));
  const auto storage = Storage::storage();
  storage->downloadFileFromCloudPath("/docs/plain.bin", local("a.bin"), {}, 32, nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, StorageCode::kLocalFailure);
  EXPECT_EQ(readFile(local("a.bin")), "local bytes");
  EXPECT_EQ(leftovers(), QStringList());
}

// However much more the service sends than the listing named, nothing of it is counted, and
// the download fails with the reason; the local file stays as it was.
TEST_F(MorvaneStorageTest, ADownloadAnsweredWithMoreThanListedFailsAtTheListedSize) {
  seed("/docs/a.bin", pattern(1000));
  const auto storage = Storage::storage();
  const CloudEntry listed = storage->getList("/docs").value(0);
  ASSERT_EQ(listed.size, encryptedSize(1000));
  writeFile(local("a.bin"), "local bytes");
  // 32 MiB on top of 1008 bytes, far more than the client could take in unnoticed before it
  // compares the amount with the listed size.
  morvane_.LengthenNextDownload(32 * 1024 * 1024);
  Reports reports;
  storage->downloadFileFromCloudPath("/docs/a.bin", local("a.bin"), {}, listed.size, reports.callback());
  reports.operationReturned();
  ASSERT_TRUE(storage->error());
  EXPECT_TRUE(storage->error()->description.contains("the service sent more than the 1008 bytes of the file"))
      << qPrintable(storage->error()->description);
  // An upper bound, since how much was reported before the failure depends on timing.
  EXPECT_LE(reports.progressSum(), listed.size);
  EXPECT_FALSE(reports.finished());
  EXPECT_EQ(readFile(local("a.bin")), "local bytes");
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(MorvaneStorageTest, AnUploadRefusedOnceIsAbortedAndRetried) {
  model().MakePath(u"/docs");
  writeFile(local("up.bin"), pattern(2 * kStep));
  // The second part is refused once the first one has been reported, so that the retry has bytes
  // it must not report again.
  Reports reports;
  int parts = 0;
  // The handler runs before the request is answered, so a fault set here hits that same request.
  // The counter runs on across the retry, and the condition holds for the second part of the first
  // run alone. The name is tested first, so other operations do not raise the count.
  morvane_.OnRequest([this, &parts, &reports](const std::string& operation) {
    if (operation != "upload/part" || ++parts != 2) return;
    reports.waitForProgress(kStep);
    morvane_.FailNext("upload/part", 400);
  });
  const auto storage = Storage::storage();
  AppLog::Capture log;
  storage->uploadFileFromLocalPath(local("up.bin"), "/docs/up.bin", {}, "overwrite", reports.callback());
  reports.operationReturned();
  // The handler refers to local variables of the test, so it is removed as soon as the upload has
  // returned.
  morvane_.OnRequest(nullptr);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(stored("/docs/up.bin"), encrypt(pattern(2 * kStep)));
  const std::vector<fakecloud::MorvaneRequest> aborts = morvane_.RequestsOf("upload/abort");
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_EQ(aborts[0].params.at("key"), morvane_.RequestsOf("upload/part").at(0).params.at("key"))
      << "the refused run's own upload is dropped";
  EXPECT_EQ(morvane_.CountOf("upload/begin"), 2u) << "the run and the retry: the abort begins nothing";
  EXPECT_EQ(morvane_.Service().UnfinishedUploads(), 0u);
  EXPECT_TRUE(log.contains("RETRY"));
  EXPECT_EQ(reports.count(TransferType::kStarted), 2) << "the abort reports nothing";
  // The file encrypts to 524304 bytes. When the first run has reported 262144 of them, the retry
  // may add just the remaining 262160, although it sends everything again.
  EXPECT_EQ(reports.progressSum(), encryptedSize(2 * kStep)) << "the retry does not count bytes twice";
  EXPECT_EQ(reports.finished(), encryptedSize(2 * kStep));
  EXPECT_FALSE(reports.late());
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(MorvaneStorageTest, ASecondRefusalIsFinalAndThePreviousVersionComesBack) {
  seed("/docs/a.bin", "version 1");
  seed("/docs/a.bin$thumb", "thumbnail 1");
  writeFile(local("a.bin"), "version 2");
  // Two refusals: one for the run and one for its retry. The nine bytes of "version 2" encrypt to
  // 16, so each run has a single part.
  morvane_.FailNext("upload/part", 400, 2);
  const auto storage = Storage::storage();
  // Held in an optional so that emplace() below can end this capture and start an empty one; the
  // second half then cannot match lines logged by the first.
  std::optional<AppLog::Capture> log(std::in_place);
  storage->uploadFromLocalPath(local("a.bin"), "/docs/a.bin", {}, false, "overwrite", nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 400);
  EXPECT_TRUE(log->contains("Failed:kcsmv_upload_client_next[type=3][code=400][reason="));
  EXPECT_EQ(StorageError::type(*storage->error()), 3);
  EXPECT_EQ(morvane_.CountOf("upload/abort"), 2u) << "after each refusal";
  EXPECT_EQ(morvane_.CountOf("upload/begin"), 2u) << "the run and the retry";
  EXPECT_EQ(morvane_.Service().UnfinishedUploads(), 0u);
  EXPECT_EQ(stored("/docs/a.bin"), encrypt("version 1")) << "the version the upload moved aside is back";
  EXPECT_EQ(stored("/docs/a.bin$thumb"), encrypt("thumbnail 1"));
  // An empty trash shows that both the file and its sibling were taken back out, not copied.
  EXPECT_TRUE(model().Bin().empty());
  EXPECT_EQ(leftovers(), QStringList());

  // A new file moves nothing aside: an older deleted file of that name stays in the trash.
  storage->remove("/docs/a.bin", false);
  // Status 507 is not 400, so there is no second try and one fault is enough. The removal before
  // it put the file and its sibling in the trash. Both must stay there: the upload found nothing
  // to move aside, so it has nothing to bring back, even though the names match.
  morvane_.FailNext("upload/begin", 507);
  log.emplace();
  storage->uploadFromLocalPath(local("a.bin"), "/docs/a.bin", {}, false, "overwrite", nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 507);
  EXPECT_TRUE(log->contains("Failed:kcsmv_upload_client_begin[type=3][code=507][reason="));
  EXPECT_FALSE(model().FindPath(u"/docs/a.bin"));
  EXPECT_EQ(model().Bin().size(), 2u);
}

// The service stores a file when its last part arrives. A last part refused both times fails the
// upload and leaves no upload open at the service, and the next upload of the file goes through.
TEST_F(MorvaneStorageTest, AnUploadRefusedAtItsLastPartLeavesNoUploadOpen) {
  model().MakePath(u"/docs");
  const QByteArray plain = pattern(2 * kStep + 100);  // three parts
  writeFile(local("up.bin"), plain);
  int parts = 0;
  // Each run sends three parts, so the refusals hit part 3 of the first run and part 6, the last
  // of the retry. Both times the service already holds two parts that the abort has to drop.
  morvane_.OnRequest([this, &parts](const std::string& operation) {
    if (operation == "upload/part" && ++parts % 3 == 0) morvane_.FailNext("upload/part", 400);
  });
  const auto storage = Storage::storage();
  storage->uploadFromLocalPath(local("up.bin"), "/docs/up.bin", {}, false, "overwrite", nullptr);
  morvane_.OnRequest(nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 400);
  EXPECT_EQ(parts, 6) << "the run and its retry";
  EXPECT_EQ(morvane_.Service().UnfinishedUploads(), 0u);
  EXPECT_FALSE(model().FindPath(u"/docs/up.bin"));

  // The handler is gone, so this upload meets no fault. It shows that the failed runs left nothing
  // behind that blocks the same name.
  storage->uploadFromLocalPath(local("up.bin"), "/docs/up.bin", {}, false, "overwrite", nullptr);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(stored("/docs/up.bin"), encrypt(plain));
  EXPECT_EQ(morvane_.Service().UnfinishedUploads(), 0u);
}

// Parts of a quarter MiB over an uplink of 20 KB/s take some thirteen seconds each, well within
// the scripts' time-out.
TEST_F(MorvaneStorageTest, AnUploadOverASlowUplinkGoesThrough) {
  model().MakePath(u"/docs");
  // The plain size is exactly one step of 262144 bytes, which takes about 13 seconds at 20000
  // bytes per second. The test therefore runs at least that long.
  const QByteArray plain = pattern(4 * 65536);
  writeFile(local("up.bin"), plain);
  morvane_.ThrottleRequests(20000);
  const auto storage = Storage::storage();
  storage->uploadFileFromLocalPath(local("up.bin"), "/docs/up.bin", {}, "overwrite", nullptr);
  morvane_.ThrottleRequests(0);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(stored("/docs/up.bin"), encrypt(plain));
}

TEST_F(MorvaneStorageTest, ACancelledTransferEndsWith3072) {
  seed("/docs/a.bin", "version 1");
  writeFile(local("up.bin"), pattern(3 * kStep));
  std::shared_ptr<Storage> storage = Storage::storage();
  // Cancels from inside the first part's request, while the upload waits for the answer. The file
  // has more than three steps of ciphertext, so the cancel comes well before the end.
  morvane_.OnRequest([](const std::string& operation) {
    if (operation == "upload/part") Storage::cancelAll();
  });
  Reports up;
  storage->uploadFromLocalPath(local("up.bin"), "/docs/a.bin", {}, false, "overwrite", up.callback());
  up.operationReturned();
  morvane_.OnRequest(nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(*storage->error(), StorageError::cancelled("MORVANE"));
  EXPECT_TRUE(storage->cancelFlag());
  EXPECT_EQ(morvane_.CountOf("upload/abort"), 1u);
  // A single begin also shows that a cancelled run gets no retry.
  EXPECT_EQ(morvane_.CountOf("upload/begin"), 1u) << "the abort goes to the cancelled upload";
  EXPECT_EQ(morvane_.Service().UnfinishedUploads(), 0u);
  EXPECT_EQ(up.count(TransferType::kStarted), 1) << "the abort reports nothing";
  EXPECT_FALSE(up.finished());
  EXPECT_FALSE(up.late());
  EXPECT_EQ(stored("/docs/a.bin"), encrypt("version 1")) << "the previous version is back";

  // The cancel flag of the first object stays set, so the download needs a new one. It is assigned
  // before the handler is installed, because the handler refers to this variable.
  storage = Storage::storage();
  writeFile(local("a.bin"), "local bytes");
  morvane_.OnRequest([&storage](const std::string& operation) {
    if (operation == "download") storage->cancel();
  });
  Reports down;
  // "version 1" has 9 bytes, so the listed size would be 16.
  storage->downloadFileFromCloudPath("/docs/a.bin", local("a.bin"), {}, encryptedSize(9), down.callback());
  down.operationReturned();
  morvane_.OnRequest(nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, StorageCode::kCancelled);
  EXPECT_EQ(readFile(local("a.bin")), "local bytes");
  EXPECT_FALSE(down.late());
  EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(MorvaneStorageTest, AFullAccountRefusesUploadsBeforeAnyOtherRequest) {
  seed("/docs/a.bin", "anything");
  // The seeded file uses 16 bytes, which is more than a capacity of 0. The client learns of the
  // new capacity when getContractInfo() reads the profile again; without that call it would go by
  // the old value and start the upload.
  account_.web().Handler().UpdateProfile(
      [](fakecloud::AccountProfile& profile) { profile.storageCapacity = "0"; });
  ASSERT_EQ(server().getContractInfo(), std::nullopt);
  writeFile(local("up.bin"), "new");
  // Cleared last, so that the log holds the upload's requests alone. The one request is the query
  // for the used storage, which the check needs.
  morvane_.ClearLog();
  const auto storage = Storage::storage();
  storage->uploadFileFromLocalPath(local("up.bin"), "/docs/up.bin", {}, "overwrite", nullptr);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(*storage->error(), StorageError::storageOver("MORVANE"));
  ASSERT_EQ(morvane_.Requests().size(), 1u);
  EXPECT_EQ(morvane_.Requests()[0].operation, "storage");
  EXPECT_EQ(leftovers(), QStringList());
}

// An account the service finds full, while the account server's capacity still leaves room: the
// upload is refused by the service, and the user reads that in words with the status after them,
// the protocol script's position kept for the log.
TEST_F(MorvaneStorageTest, AServiceThatFindsTheAccountFullIsToldInWords) {
  model().MakePath(u"/Sync");
  writeFile(local("notes.txt"), "notes");
  // The capacity is lowered to exactly what is used, and at the service alone. The client's own
  // check still passes, so the refusal comes from the begin call with status 507.
  model().SetCapacityBytes(model().UsedBytes());
  AppLog::Capture log;
  const auto storage = Storage::storage();
  storage->uploadFileFromLocalPath(local("notes.txt"), "/Sync/notes.txt", {}, "overwrite", nullptr);
  model().SetCapacityBytes(AccountModel::kDefaultCapacity);
  ASSERT_TRUE(storage->error());
  const Error error = *storage->error();
  EXPECT_EQ(error.domain, "MORVANE");
  EXPECT_EQ(error.code, 507);
  EXPECT_EQ(error.description, "The cloud is full. (storage service status 507)");
  EXPECT_TRUE(Storage::meansStorageFull(error));
  // The description is for the user and has no script position; the reason keeps it, as the log
  // line does.
  EXPECT_TRUE(StorageError::reason(error).contains(".lua:")) << qPrintable(StorageError::reason(error));
  EXPECT_TRUE(log.contains("Failed:kcsmv_upload_client_begin[type=3][code=507][reason="))
      << "the script's words";
  EXPECT_TRUE(log.contains(".lua:"));
  EXPECT_FALSE(model().FindPath(u"/Sync/notes.txt"));
  EXPECT_EQ(leftovers(), QStringList());

  // A service that cannot be reached: the connection failed, in words, with its code.
  const Error refused = [&] {
    // The client was configured with this port, so the service has to come back on the same one.
    // The error is copied before the restart, and a listing that did not fail gives an empty
    // Error, which the checks below reject.
    const uint16_t port = morvane_.Port();
    morvane_.Stop();
    storage->getList("/Sync");
    const std::optional<Error> failure = storage->error();
    EXPECT_TRUE(morvane_.Start(port));
    return failure.value_or(Error{});
  }();
  EXPECT_EQ(StorageError::type(refused), 2);
  EXPECT_TRUE(refused.description.startsWith("The connection to the storage service"))
      << qPrintable(refused.description);
  EXPECT_TRUE(refused.description.endsWith(QString("(connection error %1)").arg(refused.code)));
  EXPECT_FALSE(refused.description.contains(".lua"));
}

TEST_F(MorvaneStorageTest, TheTrashIsListedPageByPageRestoredAndShredded) {
  // Makes the factory build objects with two items per page, so that five items are enough to need
  // several pages.
  Storage::registerBackend(MorvaneStorage::kStorageType,
                           {[] { return std::make_shared<MorvaneStorage>(2); }, {}, {}, {}});
  const auto storage = Storage::storage();
  // Files are dated 1600000000 and deleted at 1700000000, so a mix-up of modDate and delDate
  // cannot go unnoticed.
  model().SetNow(1600000000);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) seed(QString("/docs/") + name, name);
  model().SetNow(1700000000);
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    storage->remove(QString("/docs/") + name, false);
  morvane_.ClearLog();

  EXPECT_TRUE(storage->isGetTrashList());
  EXPECT_TRUE(morvane_.Requests().empty()) << "the service always keeps a trash";
  const QList<CloudEntry> trash = storage->getTrashList();
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(names(trash), QStringList({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
  // Five items in pages of two take three requests (2 + 2 + 1), and the count before them makes
  // four.
  EXPECT_EQ(morvane_.CountOf("trash"), 4u) << "one to count the items, then pages of two";
  const CloudEntry& first = trash[0];
  EXPECT_EQ(first.path, "/docs/a.txt") << "the path it was deleted from";
  EXPECT_NE(first.href, first.path);
  EXPECT_EQ(first.modDate, QDateTime::fromSecsSinceEpoch(1600000000));
  EXPECT_EQ(first.delDate, QDateTime::fromSecsSinceEpoch(1700000000));

  storage->restore(first.href, std::nullopt);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(stored("/docs/a.txt"), encrypt("a.txt"));
  // This href comes from the listing made before the restore. It still names b.txt, because it
  // carries the item's number and not its position in the trash.
  storage->shred(trash[1].href, std::nullopt);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  EXPECT_EQ(names(storage->getTrashList()), QStringList({"c.txt", "d.txt", "e.txt"}));
  storage->shredAll();
  ASSERT_FALSE(storage->error());
  EXPECT_TRUE(storage->getTrashList().isEmpty());
  EXPECT_FALSE(storage->error()) << "an empty trash lists as nothing";
}

TEST_F(MorvaneStorageTest, TheExpirySweepMeasuresAgeFromTheDeletion) {
  // The sweep measures ages against the real clock, so the model's times are set relative to now.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const qint64 day = 86400;
  model().SetNow(uint32_t(now - 30 * day));
  // All three files are 30 days old, so a sweep that went by modification date would delete them
  // all. "thumb$thumb" has no picture beside it and must be swept as an item in its own right.
  for (const char* name : {"old-deleted", "recently-deleted", "thumb$thumb"})
    seed(QString("/docs/") + name, name);
  const auto storage = Storage::storage();
  model().SetNow(uint32_t(now - 10 * day));
  storage->remove("/docs/old-deleted", false);
  storage->remove("/docs/thumb$thumb", false);
  model().SetNow(uint32_t(now - day));
  storage->remove("/docs/recently-deleted", false);
  model().SetNow(0);

  auto* morvane = dynamic_cast<MorvaneStorage*>(storage.get());
  ASSERT_TRUE(morvane);
  // With a limit of 7 days, the two items deleted 10 days ago go and the one deleted a day ago
  // stays.
  morvane->trashExpirationDelete(7.0 * day);
  ASSERT_FALSE(storage->error()) << qPrintable(storage->error()->description);
  ASSERT_EQ(model().Bin().size(), 1u) << "items modified long ago but deleted lately stay";
  EXPECT_EQ(model().Bin()[0].fullPath, u"/docs/recently-deleted");

  // An age of 0 would make the remaining item due, so its survival shows that a failed listing
  // deletes nothing.
  morvane_.FailNext("trash", 503);
  morvane->trashExpirationDelete(0);
  ASSERT_TRUE(storage->error());
  EXPECT_EQ(storage->error()->code, 503);
  EXPECT_EQ(model().Bin().size(), 1u);
}

TEST_F(MorvaneStorageTest, AClientThatCannotBeConfiguredEndsTheProcess) {
  account_.web().Handler().UpdateProfile([](fakecloud::AccountProfile& profile) {
    // The last field names a scheme other than HTTP, so the object is made but its client cannot
    // be configured.
    profile.storageServers = {fakecloud::StorageServerEntry{2, 1, "", "127.0.0.1", 1, "ftp"}};
  });
  account_.web().Handler().SetMorvaneServer(nullptr);
  // Reads the server list again; until then the client would keep using the working entry from the
  // login.
  ASSERT_EQ(server().getStorageServerInfo(), std::nullopt);
  AppLog::Capture log;
  const auto storage = Storage::storage();
  ASSERT_TRUE(storage) << "a test's exit hook lets the object be made";
  // The hook records the exit code instead of ending the process, which is why the alert, the log
  // and the logout can be checked afterwards.
  EXPECT_EQ(account_.exits(), std::vector<int>{-1});
  ASSERT_EQ(account_.alerts().shown().size(), 1u);
  EXPECT_EQ(account_.alerts().shown()[0].messageKey, "fatalErrorMessage");
  EXPECT_TRUE(log.contains("Failed:kcsmv_client_configure"));
  EXPECT_TRUE(server().authKey().isEmpty()) << "the account is logged out";
}

}  // namespace
}  // namespace kc
