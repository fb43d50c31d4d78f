#include "zip/ZipArchive.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <filesystem>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace {

using kc::testing::ScopedEnv;
using kc::testing::TempDir;

struct RawEntry {
  QByteArray name;
  uLong dosDate;
  uLong size;
};

// The entries of an archive as minizip reads them, without the wrapper.
std::vector<RawEntry> rawEntries(const QString& zipPath) {
  std::vector<RawEntry> entries;
  unzFile uf = unzOpen(QFile::encodeName(zipPath).constData());
  if (!uf) return entries;
  for (int ret = unzGoToFirstFile(uf); ret == UNZ_OK; ret = unzGoToNextFile(uf)) {
    unz_file_info info{};
    char name[512] = {};
    unzGetCurrentFileInfo(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    entries.push_back({QByteArray(name), info.dosDate, info.uncompressed_size});
  }
  unzClose(uf);
  return entries;
}

// Writes an archive through minizip directly, with entry names taken as raw bytes.
void writeRawArchive(const QString& zipPath, const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
  zipFile zf = zipOpen(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& [name, content] : entries) {
    zip_fileinfo info{};
    ASSERT_EQ(zipOpenNewFileInZip(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    if (!content.isEmpty()) zipWriteInFileInZip(zf, content.constData(), unsigned(content.size()));
    zipCloseFileInZip(zf);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

class RecordingDelegate : public ZipArchive::Delegate {
 public:
  void ErrorMessage(const QString& msg) override { messages << msg; }
  bool OverWriteOperation(const QString& file) override {
    asked << file;
    return allowOverwrite;
  }
  QStringList messages;
  QStringList asked;
  bool allowOverwrite = true;
};

class ZipArchiveTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return QString::fromStdString(dir.str()) + u'/' + name; }

  void writeFile(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    ASSERT_TRUE(file.flush());
    if (modified.isValid()) {
      ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
  }

  static QByteArray readFile(const QString& full) {
    QFile file(full);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // Japan has had no daylight saving time since 1951, so every local time maps one to one.
  ScopedEnv tz{"TZ", std::string("JST-9")};
  TempDir dir;
  RecordingDelegate delegate;
};

TEST_F(ZipArchiveTest, FolderTreeRoundTripKeepsContentAndTimesThroughThe1980SecondsField) {
  tzset();
  const QDateTime tenSecondsIn(QDate(1980, 1, 1), QTime(0, 0, 10));
  const QDateTime later(QDate(2021, 6, 30), QTime(23, 59, 58));
  const QByteArray big = QByteArray(300 * 1024, 'x') + "tail";
  writeFile("in/a.txt", "alpha", tenSecondsIn);
  writeFile("in/sub/b.txt", "", later);
  writeFile("in/sub/deeper/c.bin", big, later);

  ZipArchive zip;
  ASSERT_TRUE(zip.CreateZipFile2(path("tree.zip")));
  for (const char* name : {"a.txt", "sub/b.txt", "sub/deeper/c.bin"})
    EXPECT_TRUE(zip.addFileToZip(path(QStringLiteral("in/") + name), name)) << name;
  ASSERT_TRUE(zip.CloseZipFile2());

  const auto entries = rawEntries(path("tree.zip"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[0].dosDate, 10u) << "seconds since 1980-01-01 00:00 local time, not a packed DOS date";
  EXPECT_EQ(entries[1].dosDate, uLong(zip.Date1980().secsTo(later)));

  ASSERT_TRUE(zip.UnzipOpenFile(path("tree.zip")));
  ASSERT_TRUE(zip.UnzipFileTo(path("out"), true));
  ASSERT_TRUE(zip.UnzipCloseFile());
  EXPECT_EQ(readFile(path("out/a.txt")), "alpha");
  EXPECT_EQ(readFile(path("out/sub/b.txt")), "");
  EXPECT_EQ(readFile(path("out/sub/deeper/c.bin")), big);
  EXPECT_EQ(QFileInfo(path("out/a.txt")).lastModified(), tenSecondsIn);
  EXPECT_EQ(QFileInfo(path("out/sub/deeper/c.bin")).lastModified(), later);
}

TEST_F(ZipArchiveTest, BackslashNamesComeOutAsFolders) {
  writeRawArchive(path("win.zip"), {{"top\\empty\\", ""}, {"top\\sub\\file.txt", "content"}});
  ZipArchive zip;
  ASSERT_TRUE(zip.UnzipOpenFile(path("win.zip")));
  QStringList seen;
  EXPECT_TRUE(zip.UnzipFileTo(path("out"), true, [&](const QString& name, bool*) { seen << name; }));
  EXPECT_EQ(seen, (QStringList{"top/empty/", "top/sub/file.txt"}));
  EXPECT_TRUE(QFileInfo(path("out/top/empty")).isDir());
  EXPECT_EQ(readFile(path("out/top/sub/file.txt")), "content");
}

TEST_F(ZipArchiveTest, EmptyArchiveReportsFailedThenErrorOccurs) {
  ZipArchive zip;
  zip.setDelegate(&delegate);
  ASSERT_TRUE(zip.CreateZipFile2(path("empty.zip")));
  ASSERT_TRUE(zip.CloseZipFile2());
  // The zip library cannot find a directory record that starts the file, so it cannot open an
  // archive of nothing but that record; one byte in front of it (as in a self-extracting
  // archive) makes the same empty archive readable.
  EXPECT_FALSE(zip.UnzipOpenFile(path("empty.zip")));
  QFile file(path("empty.zip"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray endRecord = file.readAll();
  file.close();
  ASSERT_EQ(endRecord.size(), 22);
  writeFile("prefixed.zip", QByteArray(1, '\0') + endRecord);

  ASSERT_TRUE(zip.UnzipOpenFile(path("prefixed.zip")));
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
  EXPECT_EQ(delegate.messages, (QStringList{"Failed", "Error occurs"}));
}

TEST_F(ZipArchiveTest, CallsWithoutAnOpenArchive) {
  ZipArchive zip;
  EXPECT_FALSE(zip.CloseZipFile2());
  EXPECT_TRUE(zip.UnzipCloseFile());
  writeFile("f", "x");
  EXPECT_FALSE(zip.addFileToZip(path("f"), "f"));
  EXPECT_FALSE(zip.UnzipOpenFile(path("missing.zip")));
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
}

TEST_F(ZipArchiveTest, UnsafeEntryNamesAreRefusedAndNothingLandsOutside) {
  const std::pair<const char*, QByteArray> cases[] = {
      {"parent component", "../escaped.txt"},
      {"parent inside the name", "a/../../escaped.txt"},
      {"parent with backslashes", "a\\..\\..\\escaped.txt"},
      {"absolute", "/tmp/escaped.txt"},
      {"absolute with a backslash", "\\escaped.txt"},
      {"not UTF-8", "caf\xe9.txt"},
  };
  for (const auto& [what, name] : cases) {
    SCOPED_TRACE(what);
    const QString zipPath = path("evil.zip");
    writeRawArchive(zipPath, {{"fine.txt", "ok"}, {name, "evil"}});
    delegate.messages.clear();
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(zipPath));
    EXPECT_FALSE(zip.UnzipFileTo(path("target/inner"), true));
    ASSERT_EQ(delegate.messages.size(), 1);
    EXPECT_TRUE(delegate.messages[0].startsWith("Refused unsafe entry name"));
    EXPECT_FALSE(QFileInfo::exists(path("target/escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists("/tmp/escaped.txt"));
  }
}

TEST_F(ZipArchiveTest, PasswordRoundTripAndWrongPasswordLeavesNoFile) {
  writeFile("secret.txt", QByteArray(100000, 's'));
  ZipArchive zip;
  zip.setDelegate(&delegate);
  ASSERT_TRUE(zip.CreateZipFile2(path("locked.zip"), "pa55word"));
  ASSERT_TRUE(zip.addFileToZip(path("secret.txt"), "secret.txt"));
  ASSERT_TRUE(zip.CloseZipFile2());
  EXPECT_TRUE(zip.password().isEmpty()) << "closing forgets the password";

  const std::pair<const char*, QString> wrongPasswords[] = {{"wrong", "nope"}, {"none", ""}};
  for (const auto& [what, password] : wrongPasswords) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(zip.UnzipOpenFile(path("locked.zip"), password));
    EXPECT_FALSE(zip.UnzipFileTo(path("wrong"), true));
    EXPECT_FALSE(QFileInfo::exists(path("wrong/secret.txt")));
    zip.UnzipCloseFile();
  }

  ASSERT_TRUE(zip.UnzipOpenFile(path("locked.zip"), "pa55word"));
  EXPECT_TRUE(zip.UnzipFileTo(path("right"), true));
  EXPECT_EQ(readFile(path("right/secret.txt")), QByteArray(100000, 's'));
}

TEST_F(ZipArchiveTest, ReadsAnEncryptedArchiveOfAStandardTool) {
  // 180 bytes of "standard " written deflated and encrypted with the password "s3cret", with a
  // data descriptor, by a common command-line zip tool.
  writeFile(
      "std.zip",
      QByteArray::fromHex("504b0304140009000800a320432a7cdf5d661a000000b4000000070000007374642e747874a7cd7870"
                          "0b2e8b1e7bacc6d376cbcc14968251a5a3f7eb97be83504b07087cdf5d661a000000b4000000504b"
                          "01021e03140009000800a320432a7cdf5d661a000000b4000000070000000000000001000000a481"
                          "000000007374642e747874504b05060000000001000100350000004f0000000000"));
  ZipArchive zip;
  ASSERT_TRUE(zip.UnzipOpenFile(path("std.zip"), "s3cret"));
  ASSERT_TRUE(zip.UnzipFileTo(path("out"), true));
  EXPECT_EQ(readFile(path("out/std.txt")), QByteArray("standard ").repeated(20));
}

TEST_F(ZipArchiveTest, UnreadableSourceAddsNoEntry) {
  writeFile("good.txt", "good");
  QDir().mkpath(path("folder"));
  ZipArchive zip;
  ASSERT_TRUE(zip.CreateZipFile2(path("a.zip")));
  EXPECT_FALSE(zip.addFileToZip(path("missing.txt"), "missing.txt"));
  EXPECT_FALSE(zip.addFileToZip(path("folder"), "folder"));
  EXPECT_TRUE(zip.addFileToZip(path("good.txt"), "good.txt"));
  ASSERT_TRUE(zip.CloseZipFile2());
  const auto entries = rawEntries(path("a.zip"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "good.txt");
}

TEST_F(ZipArchiveTest, DamagedEntryFailsAndLeavesNoPartialFile) {
  writeFile("data.bin", QByteArray(64 * 1024, 'd') + QByteArray(64 * 1024, 'e'));
  ZipArchive zip;
  zip.setDelegate(&delegate);
  ASSERT_TRUE(zip.CreateZipFile2(path("d.zip")));
  ASSERT_TRUE(zip.addFileToZip(path("data.bin"), "data.bin"));
  ASSERT_TRUE(zip.CloseZipFile2());

  QFile archive(path("d.zip"));
  ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
  QByteArray bytes = archive.readAll();
  const qsizetype dataStart = 30 + qsizetype(strlen("data.bin"));
  for (qsizetype i = dataStart + 4; i < dataStart + 24; ++i) bytes[i] = char(bytes[i] ^ 0x5a);
  archive.seek(0);
  archive.write(bytes);
  archive.close();

  ASSERT_TRUE(zip.UnzipOpenFile(path("d.zip")));
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
  EXPECT_TRUE(delegate.messages.contains("Failed to reading zip file"));
  EXPECT_FALSE(QFileInfo::exists(path("out/data.bin")));
}

TEST_F(ZipArchiveTest, OverwriteAsksTheDelegateOnlyWhenNotForced) {
  writeRawArchive(path("o.zip"), {{"a.txt", "new a"}, {"b.txt", "new b"}});
  struct Case {
    const char* what;
    bool overWrite;
    bool hasDelegate;
    bool allow;
    const char* expectedA;
    int asked;
  } cases[] = {
      {"forced", true, true, false, "new a", 0},
      {"refused by the delegate", false, true, false, "old a", 1},
      {"allowed by the delegate", false, true, true, "new a", 1},
      {"no delegate means yes", false, false, false, "new a", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("out/a.txt", "old a");
    QFile::remove(path("out/b.txt"));
    RecordingDelegate recorder;
    recorder.allowOverwrite = c.allow;
    ZipArchive zip;
    if (c.hasDelegate) zip.setDelegate(&recorder);
    ASSERT_TRUE(zip.UnzipOpenFile(path("o.zip")));
    QStringList extracted;
    EXPECT_TRUE(
        zip.UnzipFileTo(path("out"), c.overWrite, [&](const QString& name, bool*) { extracted << name; }));
    EXPECT_EQ(readFile(path("out/a.txt")), c.expectedA);
    EXPECT_EQ(readFile(path("out/b.txt")), "new b");
    EXPECT_EQ(recorder.asked.size(), c.asked);
    EXPECT_EQ(extracted.contains("a.txt"), QByteArray(c.expectedA) == "new a")
        << "no callback for a skipped entry";
  }
}

TEST_F(ZipArchiveTest, BlockCanStopTheExtraction) {
  writeRawArchive(path("s.zip"), {{"1.txt", "one"}, {"2.txt", "two"}});
  ZipArchive zip;
  ASSERT_TRUE(zip.UnzipOpenFile(path("s.zip")));
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true, [](const QString&, bool* stop) { *stop = true; }));
  EXPECT_TRUE(QFileInfo::exists(path("out/1.txt")));
  EXPECT_FALSE(QFileInfo::exists(path("out/2.txt")));
}

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(ZipArchiveTest, LargeFileIsStreamedWithBoundedMemory) {
  constexpr qint64 size = 512LL * 1024 * 1024;
  const QString source = path("big.bin");
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));  // sparse: reads back as zeros without using the disk
  }
  const long before = peakResidentKiB();
  ZipArchive zip;
  ASSERT_TRUE(zip.CreateZipFile2(path("big.zip"), "with-a-password"));  // two passes: CRC, then data
  ASSERT_TRUE(zip.addFileToZip(source, "big.bin"));
  ASSERT_TRUE(zip.CloseZipFile2());
  const long growthKiB = peakResidentKiB() - before;
  RecordProperty("peak_growth_KiB", std::to_string(growthKiB));
  EXPECT_LT(growthKiB, 32 * 1024);

  const auto entries = rawEntries(path("big.zip"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, uLong(size));
}

}  // namespace
