/*
 * Exercises ZipArchive on real files in a temporary folder, with archives that come from
 * ZipArchive itself, from minizip directly or from bytes put together by hand, so that extraction
 * also meets headers and names an ordinary writer does not produce. Writing goes through
 * CreateZipFile2, addFileToZip and CloseZipFile2, and reading through UnzipOpenFile and then
 * UnzipFileTo or UnzipEntryTo. Results are judged by the return value, the files on disk and the
 * messages a recording delegate collects. Table-driven tests reuse the same paths for each case,
 * so leftovers have to be removed or overwritten between rounds.
 */
#include "zip/ZipArchive.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <filesystem>
#include <functional>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "zip/ZipEntryReader.h"

namespace {

using kc::testing::ScopedEnv;
using kc::testing::TempDir;

// dosDate is the date field as the plain number minizip reports, so tests can compare it without
// any calendar conversion.
struct RawEntry {
  QByteArray name;
  uLong dosDate;
  uLong size;
};

// The entries of an archive as minizip reads them, without the wrapper.
std::vector<RawEntry> rawEntries(const QString& zipPath) {
  std::vector<RawEntry> entries;
  unzFile uf = unzOpen(QFile::encodeName(zipPath).constData());
  // An archive that does not open gives an empty list; callers assert the number of entries before
  // they index into it.
  if (!uf) return entries;
  for (int ret = unzGoToFirstFile(uf); ret == UNZ_OK; ret = unzGoToNextFile(uf)) {
    unz_file_info info{};
    // Entry names must stay under 512 bytes: minizip adds the terminating NUL only when the name
    // is shorter than the buffer.
    char name[512] = {};
    unzGetCurrentFileInfo(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    entries.push_back({QByteArray(name), info.dosDate, info.uncompressed_size});
  }
  unzClose(uf);
  return entries;
}

// Writes an archive through minizip directly, with entry names taken as raw bytes. minizip takes
// names as C strings, so a NUL in a name is written as \x01 and put in place afterwards.
void writeRawArchive(const QString& zipPath, const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
  // The ASSERT macros return from this helper only, so after a failure here the calling test still
  // runs on.
  zipFile zf = zipOpen(QFile::encodeName(zipPath).constData(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  for (const auto& [name, content] : entries) {
    zip_fileinfo info{};
    const QByteArray written = QByteArray(name).replace('\0', '\x01');
    ASSERT_EQ(zipOpenNewFileInZip(zf, written.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    if (!content.isEmpty()) zipWriteInFileInZip(zf, content.constData(), unsigned(content.size()));
    zipCloseFileInZip(zf);
  }
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);

  QFile archive(zipPath);
  ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
  QByteArray bytes = archive.readAll();
  // A name occurs in the local header and again in the central directory, and replace() changes
  // both. It would also change content holding the same bytes, so content must not contain the
  // written name. The total length stays the same, so writing from position 0 covers the whole
  // file.
  for (const auto& [name, content] : entries)
    if (name.contains('\0')) bytes.replace(QByteArray(name).replace('\0', '\x01'), name);
  archive.seek(0);
  archive.write(bytes);
}

// A one-entry archive, stored, whose central directory gives the entry's size only in a zip64
// extra field, as it does for a file of 4 GiB or more; that field states `statedSize`.
QByteArray zip64StoredArchive(const QByteArray& name, const QByteArray& content, quint64 statedSize) {
  QByteArray zip;
  // Appends the lowest `bytes` bytes of the value in little-endian order, as zip headers need:
  // put(45, 2) adds 2d 00.
  const auto put = [&zip](quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i) zip.append(char(value >> (8 * i)));
  };
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(content.constData()), uInt(content.size()));
  // The true size serves as the compressed size, since stored data is as long as its content. Only
  // the uncompressed size takes statedSize, so the two can disagree.
  const quint64 size = quint64(content.size());
  // Local header: both sizes in the extra field. Version 45, no flags, method 0, date field 10.
  put(0x04034b50, 4), put(45, 2), put(0, 2), put(0, 2), put(10, 4), put(crc, 4);
  // The extra field is 20 bytes long: 2 for the id, 2 for the length and 8 for each of the two
  // sizes.
  put(0xffffffff, 4), put(0xffffffff, 4), put(name.size(), 2), put(20, 2);
  zip += name;
  put(0x0001, 2), put(16, 2), put(statedSize, 8), put(size, 8);
  zip += content;
  // Central directory: the uncompressed size in the extra field only.
  const qsizetype central = zip.size();
  put(0x02014b50, 4), put(45, 2), put(45, 2), put(0, 2), put(0, 2), put(10, 4), put(crc, 4);
  // Here the compressed size is given plainly, so the extra field holds one size and is 2 + 2 + 8
  // = 12 bytes long. A reader may take from it only the sizes marked 0xffffffff.
  put(size, 4), put(0xffffffff, 4), put(name.size(), 2), put(12, 2), put(0, 2), put(0, 2), put(0, 2);
  // The second zero is the offset of the local header, which starts the archive.
  put(0, 4), put(0, 4);
  zip += name;
  put(0x0001, 2), put(8, 2), put(statedSize, 8);
  // Measured before the end record is appended, because that record states the size of the
  // directory alone.
  const qsizetype centralSize = zip.size() - central;
  put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(centralSize, 4), put(central, 4),
      put(0, 2);
  return zip;
}

// A one-entry archive whose local and central headers are made to declare `declared` as the
// entry's size, whatever its content is. The end record must be the last 22 bytes.
QByteArray withDeclaredSize(QByteArray zip, quint32 declared) {
  // Overwrites four bytes in place and never lengthens the archive, so the offsets stored in it
  // stay valid.
  const auto put = [&zip](qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) zip[at + i] = char(value >> (8 * i));
  };
  const auto get = [&zip](qsizetype at) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(zip[at + i]);
    return value;
  };
  // In a local header the uncompressed size follows 22 bytes of other fields, and the only entry's
  // header starts at 0.
  put(22, declared);
  // Byte 16 of the end record holds the offset of the central directory, and byte 24 of a
  // directory header is the uncompressed size. The CRC and the compressed size keep their true
  // values, so only the declared length is wrong.
  put(qsizetype(get(zip.size() - 22 + 16)) + 24, declared);
  return zip;
}

// Keeps each message and question in order of arrival. Nothing is cleared here, so a test that
// shares one delegate between cases has to empty the lists itself.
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

// gtest builds a new fixture for each test, so the folder and the recorded messages are not shared
// between tests, only between the cases inside one.
class ZipArchiveTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return QString::fromStdString(dir.str()) + u'/' + name; }

  // Creates missing parent folders and replaces an existing file. Without a valid `modified` the
  // file keeps the time of writing.
  void writeFile(const QString& relative, const QByteArray& content, const QDateTime& modified = {}) {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Flushed before the time is set: bytes still in the buffer would be written at close and move
    // the modification time to the present.
    ASSERT_TRUE(file.flush());
    if (modified.isValid()) {
      ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
  }

  static QByteArray readFile(const QString& full) {
    QFile file(full);
    // The marker tells a file that cannot be opened from an empty one; sub/b.txt, for example, has
    // to exist and be empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // Japan has had no daylight saving time since 1951, so every local time maps one to one.
  ScopedEnv tz{"TZ", std::string("JST-9")};
  TempDir dir;
  RecordingDelegate delegate;
};

TEST_F(ZipArchiveTest, FolderTreeRoundTripKeepsContentAndTimesThroughThe1980SecondsField) {
  // Makes the C library take up the fixture's TZ value before any local time is converted.
  tzset();
  ZipArchive zip;
  const QDateTime date1980 = zip.Date1980();
  const QDateTime later(QDate(2021, 6, 30), QTime(23, 59, 58));
  // Spans many read buffers, and its last bytes differ from the rest so that a lost or repeated
  // end would show.
  const QByteArray big = QByteArray(300 * 1024, 'x') + "tail";
  // `modified` is set on the source and `extractedModified` is expected on the output. They differ
  // only for old.txt, where 1975 is stored as 1 and comes out one second into 1980.
  const struct {
    const char* name;
    QByteArray content;
    QDateTime modified;
    uLong dateField;  // seconds since 1980-01-01 00:00 local time, not a packed DOS date
    QDateTime extractedModified;
  } files[] = {
      {"a.txt", "alpha", date1980.addSecs(10), 10, date1980.addSecs(10)},
      {"sub/b.txt", "", later, uLong(date1980.secsTo(later)), later},
      {"sub/deeper/c.bin", big, later, uLong(date1980.secsTo(later)), later},
      // The field cannot go below 1980: an older time keeps the earliest one, never wraps round.
      {"old.txt", "old", QDateTime(QDate(1975, 5, 5), QTime(5, 5)), 1, date1980.addSecs(1)},
  };
  ASSERT_TRUE(zip.CreateZipFile2(path("tree.zip")));
  for (const auto& f : files) {
    writeFile(QStringLiteral("in/") + f.name, f.content, f.modified);
    EXPECT_TRUE(zip.addFileToZip(path(QStringLiteral("in/") + f.name), f.name)) << f.name;
  }
  ASSERT_TRUE(zip.CloseZipFile2());

  // Read only after the close, since a zip's central directory is written last.
  const auto entries = rawEntries(path("tree.zip"));
  ASSERT_EQ(entries.size(), std::size(files));
  ASSERT_TRUE(zip.UnzipOpenFile(path("tree.zip")));
  ASSERT_TRUE(zip.UnzipFileTo(path("out"), true));
  ASSERT_TRUE(zip.UnzipCloseFile());
  // Entries are compared by position, so this also checks that the archive keeps the order in
  // which files were added.
  for (size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(entries[i].name, files[i].name);
    EXPECT_EQ(entries[i].dosDate, files[i].dateField);
    const QString extracted = path(QStringLiteral("out/") + files[i].name);
    EXPECT_EQ(readFile(extracted), files[i].content);
    EXPECT_EQ(QFileInfo(extracted).lastModified(), files[i].extractedModified);
  }
}

TEST_F(ZipArchiveTest, BackslashNamesComeOutAsFolders) {
  // The first name ends in a backslash and has no content, so it stands for a folder. The callback
  // is expected for it too, with forward slashes and the trailing one kept.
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
  // The record still gives the directory offset as 0 although the directory now begins at 1;
  // minizip takes the difference as bytes in front of the archive.
  writeFile("prefixed.zip", QByteArray(1, '\0') + endRecord);

  ASSERT_TRUE(zip.UnzipOpenFile(path("prefixed.zip")));
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
  // The list was not cleared since the delegate was set, so the exact match also shows that the
  // failed open above reported nothing.
  EXPECT_EQ(delegate.messages, (QStringList{"Failed", "Error occurs"}));
}

TEST_F(ZipArchiveTest, CallsWithoutAnOpenArchive) {
  ZipArchive zip;
  // The two closes differ: with nothing open, closing the written archive fails while closing the
  // read one succeeds.
  EXPECT_FALSE(zip.CloseZipFile2());
  EXPECT_TRUE(zip.UnzipCloseFile());
  // The source exists, so the add below can fail only for want of an open archive.
  writeFile("f", "x");
  EXPECT_FALSE(zip.addFileToZip(path("f"), "f"));
  EXPECT_FALSE(zip.UnzipOpenFile(path("missing.zip")));
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
}

TEST_F(ZipArchiveTest, UnsafeEntryNamesAreRefusedAndNothingLandsOutside) {
  // The NUL case passes its length, 11 + 1 + 4 = 16, because a QByteArray made from the literal
  // alone would end at the NUL and the name would become an ordinary one.
  const std::pair<const char*, QByteArray> cases[] = {
      {"parent component", "../escaped.txt"},
      {"parent inside the name", "a/../../escaped.txt"},
      {"parent with backslashes", "a\\..\\..\\escaped.txt"},
      {"absolute", "/tmp/escaped.txt"},
      {"absolute with a backslash", "\\escaped.txt"},
      {"not UTF-8", "caf\xe9.txt"},
      {"NUL inside", QByteArray("escaped.txt\0.png", 16)},
  };
  for (const auto& [what, name] : cases) {
    SCOPED_TRACE(what);
    const QString zipPath = path("evil.zip");
    // The bad name comes second, so it has to be caught behind an entry that is acceptable.
    writeRawArchive(zipPath, {{"fine.txt", "ok"}, {name, "evil"}});
    // The delegate belongs to the fixture and is shared by the cases; without this the count of
    // one message would fail from the second case on.
    delegate.messages.clear();
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(zipPath));
    EXPECT_FALSE(zip.UnzipFileTo(path("target/inner"), true));
    ASSERT_EQ(delegate.messages.size(), 1);
    EXPECT_TRUE(delegate.messages[0].startsWith("Refused unsafe entry name"));
    // Where a name cut off at its NUL would land.
    EXPECT_FALSE(QFileInfo::exists(path("target/inner/escaped.txt")));
    // Extraction goes two folders deep so that one step up stays inside the temporary folder: from
    // target/inner, both "../escaped.txt" and "a/../../escaped.txt" lead here.
    EXPECT_FALSE(QFileInfo::exists(path("target/escaped.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("escaped.txt")));
    // Needs a machine where this file does not exist already.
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

  // An encrypted entry with an empty password is turned down before any data is read. A wrong one
  // normally fails on the header's check byte; the header is random, so about 1 run in 256 gets
  // past it and must fail on the data or the CRC instead. The expectations hold either way.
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
  // For an entry with a data descriptor, ZipEntryReader compares the header's last byte with bits
  // 8 to 15 of the date field, not with the CRC as for headers from encryptedHeader().
  ASSERT_TRUE(zip.UnzipOpenFile(path("std.zip"), "s3cret"));
  ASSERT_TRUE(zip.UnzipFileTo(path("out"), true));
  EXPECT_EQ(readFile(path("out/std.txt")), QByteArray("standard ").repeated(20));
}

TEST_F(ZipArchiveTest, UnreadableSourceAddsNoEntry) {
  writeFile("good.txt", "good");
  QDir().mkpath(path("folder"));
  ZipArchive zip;
  ASSERT_TRUE(zip.CreateZipFile2(path("a.zip")));
  // The failed adds come before the good one to show that they leave the archive usable. The
  // folder exists but cannot be read as a file.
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
  // A local header has 30 fixed bytes before the name, so with an 8-byte name and no extra field
  // the data starts at 38.
  const qsizetype dataStart = 30 + qsizetype(strlen("data.bin"));
  // Changes bytes 42 to 61, inside the deflate data. The headers and the directory stay intact, so
  // the archive still opens and the damage shows only while the entry is read.
  for (qsizetype i = dataStart + 4; i < dataStart + 24; ++i) bytes[i] = char(bytes[i] ^ 0x5a);
  archive.seek(0);
  archive.write(bytes);
  // Closed before the archive is opened again, so that the changed bytes are in the file and not
  // in this object's buffer.
  archive.close();

  ASSERT_TRUE(zip.UnzipOpenFile(path("d.zip")));
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
  EXPECT_TRUE(delegate.messages.contains("Failed to reading zip file"));
  EXPECT_FALSE(QFileInfo::exists(path("out/data.bin")));
}

TEST_F(ZipArchiveTest, ExtractionThatCannotWriteFailsAndLeavesNoPartialFile) {
  // Content this short may reach the disk only at a flush or close, so an error there has to count
  // as a failed write too.
  writeRawArchive(path("w.zip"), {{"a.txt", "short enough to wait in the write buffer"}});
  // On Linux each write to /dev/full fails as if the disk were full. The link to it must be gone
  // after the failure, while a folder that was there before must stay.
  const struct {
    const char* what;
    std::function<void()> prepare;
    bool leftInPlace;
  } cases[] = {
      {"a folder in the way", [&] { QDir().mkpath(path("out/a.txt")); }, true},
      {"a full disk", [&] { QFile::link("/dev/full", path("out/a.txt")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(path("out")).removeRecursively();
    QDir().mkpath(path("out"));
    c.prepare();
    delegate.messages.clear();
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(path("w.zip")));
    EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
    EXPECT_TRUE(delegate.messages.contains("Failed to write file"))
        << delegate.messages.join(", ").toStdString();
    // exists() follows a link to its target, so isSymLink() is asked as well to catch the link
    // itself.
    EXPECT_EQ(QFileInfo(path("out/a.txt")).exists() || QFileInfo(path("out/a.txt")).isSymLink(),
              c.leftInPlace);
  }
}

// The zip library stops reading an entry at the 32-bit size of its plain header; the size in the
// zip64 extra field is the one the content must have.
TEST_F(ZipArchiveTest, Zip64SizesComeFromTheExtraField) {
  const QByteArray content = "stored with zip64 sizes";
  // The content is 23 bytes long. When 24 are stated, the raw data runs out after 23, and
  // ZipEntryReader::close() returns false because the count differs from the expected size.
  const struct {
    const char* what;
    quint64 statedSize;
    bool extracted;
  } cases[] = {
      {"the size the content has", quint64(content.size()), true},
      {"a size the content does not have", quint64(content.size()) + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("z64.zip", zip64StoredArchive("big.bin", content, c.statedSize));
    ZipArchive zip;
    ASSERT_TRUE(zip.UnzipOpenFile(path("z64.zip")));
    EXPECT_EQ(zip.UnzipFileTo(path("out"), true), c.extracted);
    EXPECT_TRUE(zip.UnzipCloseFile());
    EXPECT_EQ(readFile(path("out/big.bin")), c.extracted ? content : QByteArray("<missing>"));
    // Clears the output so that a file from one case cannot pass for the result of the next.
    QDir(path("out")).removeRecursively();
  }
}

TEST_F(ZipArchiveTest, DeclaredSizesPastTheFreeSpaceAreRefusedBeforeAnythingIsWritten) {
  writeRawArchive(path("two.zip"), {{"a.txt", QByteArray(600, 'a')}, {"sub/b.txt", QByteArray(600, 'b')}});
  // Past any disk: the real file system's free space is asked.
  writeFile("huge.zip", zip64StoredArchive("huge.bin", "small", quint64(1) << 62));
  // Two entries of 600 bytes need 1200: exactly that much is enough and 1199 is not, although
  // either entry alone would fit. When the probe gives no figure, extraction goes ahead.
  const struct {
    const char* what;
    const char* archive;
    std::optional<uint64_t> free;  // nothing: the file system's own
    bool extracted;
  } cases[] = {
      {"the sum of the entries fits exactly", "two.zip", 1200, true},
      {"each entry fits but not both", "two.zip", 1199, false},
      {"free space that cannot be told", "two.zip", std::nullopt, true},
      {"a declared size larger than the disk", "huge.zip", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(path("out")).removeRecursively();
    delegate.messages.clear();
    ZipArchive zip;
    zip.setDelegate(&delegate);
    // The probe captures `c` by reference, which holds because `zip` ends with the loop body.
    // huge.zip gets no probe, so its `free` value goes unused.
    if (QByteArray(c.archive) == "two.zip") zip.setFreeSpaceProbe([&](const QString&) { return c.free; });
    ASSERT_TRUE(zip.UnzipOpenFile(path(c.archive)));
    // None of these folders exists yet, so the free space has to be found for a path that is still
    // to be created.
    EXPECT_EQ(zip.UnzipFileTo(path("out/new/folder"), true), c.extracted);
    if (c.extracted) {
      EXPECT_EQ(readFile(path("out/new/folder/sub/b.txt")), QByteArray(600, 'b'));
    } else {
      EXPECT_FALSE(QFileInfo::exists(path("out"))) << "nothing written, not even a folder";
      ASSERT_EQ(delegate.messages.size(), 1);
      EXPECT_TRUE(delegate.messages[0].startsWith("Refused: the archive expands to"));
    }
  }
}

// Each way an entry is read: through the zip library, raw with zip64 sizes, raw and decrypted.
TEST_F(ZipArchiveTest, AnEntryThatGoesOnPastItsDeclaredSizeIsCutThere) {
  constexpr quint32 declared = 10;
  const QByteArray zeros(1024 * 1024, '\0');
  writeFile("zeros.bin", zeros);
  // Uses EXPECT because ASSERT needs a function returning void. made.zip is rewritten by each
  // call, so the bytes are handed back and not the path.
  const auto archiveOf = [&](const QString& password) {
    ZipArchive zip;
    EXPECT_TRUE(zip.CreateZipFile2(path("made.zip"), password));
    EXPECT_TRUE(zip.addFileToZip(path("zeros.bin"), "zeros.bin"));
    EXPECT_TRUE(zip.CloseZipFile2());
    return withDeclaredSize(readFile(path("made.zip")), declared);
  };
  const struct {
    const char* what;
    QByteArray archive;
    QString password;
  } cases[] = {
      {"deflated", archiveOf({}), {}},
      {"stored with zip64 sizes", zip64StoredArchive("zeros.bin", zeros, declared), {}},
      {"deflated and encrypted", archiveOf("pw"), "pw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("lying.zip", c.archive);
    unzFile uf = unzOpen(QFile::encodeName(path("lying.zip")).constData());
    ASSERT_NE(uf, nullptr);
    ASSERT_EQ(unzGoToFirstFile(uf), UNZ_OK);
    {
      // The reader has its own scope because its destructor may still close the entry through
      // `uf`, which must happen before unzClose.
      ZipEntryReader entry(uf);
      ASSERT_TRUE(entry.open(c.password.toUtf8()));
      uint64_t delivered = 0;
      char buffer[4096];
      int n = 0;
      while ((n = entry.read(buffer, sizeof buffer)) > 0) delivered += uint64_t(n);
      // With 10 bytes declared, read() asks for 11. The raw ways get all 11 and return -1 with
      // nothing delivered; the zip library stops at 10, and the CRC then fails in close().
      EXPECT_LE(delivered, declared);
      EXPECT_FALSE(entry.close());
    }
    unzClose(uf);

    ZipArchive zip;
    ASSERT_TRUE(zip.UnzipOpenFile(path("lying.zip"), c.password));
    EXPECT_FALSE(zip.UnzipFileTo(path("out"), true));
    EXPECT_FALSE(QFileInfo::exists(path("out/zeros.bin")));
  }
}

// One entry is taken out by its name, as extraction names it, and only when it declares no more
// than the size limit.
TEST_F(ZipArchiveTest, OneEntryIsExtractedByNameWithinASizeLimit) {
  writeFile("huge.zip", zip64StoredArchive("huge.bin", "small", quint64(1) << 62));
  writeRawArchive(path("pictures.zip"), {{"notes.txt", "notes"}, {"sub\\beach.jpg", QByteArray(600, 'b')}});
  // The limit is inclusive: 600 bytes pass at 600 and not at 599. The entry stored as
  // sub\beach.jpg is asked for with a forward slash, and its last part alone does not find it.
  const struct {
    const char* what;
    const char* archive;
    const char* entry;
    uint64_t limit;
    ZipArchive::EntryExtraction result;
    QByteArray extracted;  // empty: refused
  } cases[] = {
      {"at the limit", "pictures.zip", "sub/beach.jpg", 600, ZipArchive::EntryExtraction::Extracted,
       QByteArray(600, 'b')},
      {"over the limit", "pictures.zip", "sub/beach.jpg", 599, ZipArchive::EntryExtraction::TooLarge, {}},
      {"no such entry", "pictures.zip", "beach.jpg", 1000, ZipArchive::EntryExtraction::Missing, {}},
      {"declared past any disk", "huge.zip", "huge.bin", 1000, ZipArchive::EntryExtraction::TooLarge, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An existing file shows both outcomes: success replaces it, and a refusal must leave its old
    // content untouched.
    writeFile("out/picture", "before");
    ZipArchive zip;
    zip.setDelegate(&delegate);
    ASSERT_TRUE(zip.UnzipOpenFile(path(c.archive)));
    EXPECT_EQ(zip.UnzipEntryTo(c.entry, path("out/picture"), c.limit), c.result);
    EXPECT_EQ(readFile(path("out/picture")), c.extracted.isEmpty() ? "before" : c.extracted);
  }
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
    // With b.txt gone, only a.txt can raise a question, so at most one is expected for each case.
    QFile::remove(path("out/b.txt"));
    // Declared before `zip` so that it is destroyed after the archive that refers to it.
    RecordingDelegate recorder;
    recorder.allowOverwrite = c.allow;
    ZipArchive zip;
    if (c.hasDelegate) zip.setDelegate(&recorder);
    ASSERT_TRUE(zip.UnzipOpenFile(path("o.zip")));
    QStringList extracted;
    // True in the refused case as well: skipping a file on the delegate's word is not a failure,
    // and b.txt is still extracted.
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
  // The block runs after its entry has been written, so stopping at the first call leaves 1.txt in
  // place. The stopped extraction returns false.
  EXPECT_FALSE(zip.UnzipFileTo(path("out"), true, [](const QString&, bool* stop) { *stop = true; }));
  EXPECT_TRUE(QFileInfo::exists(path("out/1.txt")));
  EXPECT_FALSE(QFileInfo::exists(path("out/2.txt")));
}

// Linux gives ru_maxrss in KiB. It is a high-water mark that never falls, so the difference of two
// readings is the rise of the peak between them.
long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Big enough that holding the file whole would show in the peak; the figures for a 512 MiB file
// come from the hand-run bench/ZipLargeFileBench.cpp.
TEST_F(ZipArchiveTest, LargeFileIsStreamedBothWaysWithBoundedMemory) {
  constexpr qint64 size = 48LL * 1024 * 1024;
  const QString source = path("big.bin");
  {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));  // sparse: reads back as zeros without using the disk
  }
  const long before = peakResidentKiB();
  // With a password the writer reads the source twice: for the CRC, then for the data.
  for (const QString& password : {QString(), QStringLiteral("with-a-password")}) {
    SCOPED_TRACE(password.toStdString());
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2(path("big.zip"), password));
    ASSERT_TRUE(zip.addFileToZip(source, "big.bin"));
    ASSERT_TRUE(zip.CloseZipFile2());
    ASSERT_TRUE(zip.UnzipOpenFile(path("big.zip"), password));
    ASSERT_TRUE(zip.UnzipFileTo(path("out"), true));
    ASSERT_TRUE(zip.UnzipCloseFile());
    EXPECT_EQ(QFileInfo(path("out/big.bin")).size(), size);
  }
  const long growthKiB = peakResidentKiB() - before;
  // Puts the measured figure in the test report even when the limit below holds.
  RecordProperty("peak_growth_KiB", std::to_string(growthKiB));
  // The limit is 16 MiB, a third of the 48 MiB file, which leaves room for buffers but not for the
  // whole content.
  EXPECT_LT(growthKiB, 16 * 1024);
}

}  // namespace
