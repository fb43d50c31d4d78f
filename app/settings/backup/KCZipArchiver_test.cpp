/*
 * Runs the archiver on real files in a temporary home and checks entry names, order, contents,
 * dates, callbacks and errors. A test writes its files through home_, calls pack() or unarchive(),
 * then compares the recorded callbacks and what is on disk. Archives are read back with
 * entriesOf(), which uses the zip wrapper directly, so packing is judged without unarchive(). The
 * fixture's archiver and recorder live for a whole test, so tests that check the errors of several
 * operations clear them in between.
 */
#include "backup/KCZipArchiver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "FileManagerUtil.h"
#include "QtTestPrinters.h"
#include "core/KCError.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::Succeeded;

// Records every callback as a line; a test may act on a progress report.
class RecordingDelegate : public KCZipArchiverDelegate {
 public:
  void didBeginArchiver(KCZipArchiver*) override { events << "begin"; }
  void didEndArchiver(KCZipArchiver*) override { events << "end"; }
  void archiver(KCZipArchiver* archiver, float percent, qint64 current, qint64 total,
                const QString& file) override {
    // The closing report has an empty name, so its line holds two spaces in a row, as in "progress
    // 17/17 100".
    events << QStringLiteral("progress %1 %2/%3 %4").arg(file).arg(current).arg(total).arg(double(percent));
    // Called after the line is recorded and on the archiver's own thread, so a hook that stops the
    // archiver or removes a file acts before the next entry is taken.
    if (onProgress) onProgress(archiver, file);
  }
  void archiver(KCZipArchiver*, const Error& error) override {
    events << QStringLiteral("error %1 %2").arg(error.domain).arg(error.code);
    errors << error;
  }

  // Not cleared between operations: tests compare it only after the first operation a recorder has
  // heard.
  QStringList events;
  QList<Error> errors;
  std::function<void(KCZipArchiver*, const QString&)> onProgress;
};

// The entry names of an archive in their stored order, extracting it into `into`.
QStringList entriesOf(const QString& archive, const QString& into) {
  ZipArchive zip;
  QStringList names;
  // The markers in angle brackets make a failed read differ from an empty list, so a comparison
  // shows what went wrong. A failure halfway keeps the names seen so far and adds its marker last.
  if (!zip.UnzipOpenFile(archive)) return {"<cannot open>"};
  if (!zip.UnzipFileTo(into, true, [&](const QString& name, bool*) { names << name; })) names << "<failed>";
  return names;
}

class KCZipArchiverTest : public ::testing::Test {
 protected:
  // Without a valid date the file keeps the time at which it was written.
  QString file(const QString& relative, const QByteArray& bytes, const QDateTime& modified = {}) {
    const QString path = home_.writeFile(relative, bytes);
    if (modified.isValid()) Util::setModificationDate(path, modified);
    return path;
  }

  // Runs the archiver on a folder with the delegate; the result.
  std::optional<Error> pack(const QString& target, const QString& archive, bool force = false) {
    // Set again on each call, because tests pack several targets with the same archiver.
    archiver_.setTargetPath(target);
    archiver_.setArchiveFilePath(archive);
    archiver_.setForceArchive(force);
    archiver_.setDelegate(&delegate_);
    return archiver_.archive();
  }

  // Declared first and so destroyed last, after the recorder and the archiver that work on its
  // files.
  testing::SettingsTestHome home_;
  KCZipArchiver archiver_;
  RecordingDelegate delegate_;
};

TEST_F(KCZipArchiverTest, ProfileFolderPacksToSortedRelativeEntriesWhoseDatesComeBack) {
  // A browser profile's shape; the base folder's name recurs below it, a sub-folder's entries
  // come at its place among the files, and only the leading base path may leave the names.
  const QString base = home_.path("profile");
  // The fractions and odd seconds are deliberate test values: the archive keeps whole seconds, so
  // 08:30:15.250 must come back as 08:30:15. Rounding 23:59:59.900 up would move the second date
  // to 1 March, and a format with two-second steps would lose the odd seconds.
  const QDateTime older(QDate(2003, 7, 14), QTime(8, 30, 15, 250));
  const QDateTime newer(QDate(2024, 2, 29), QTime(23, 59, 59, 900));
  file("profile/prefs.js", "user_pref(1);", older);
  file("profile/places.sqlite", QByteArray(300000, 'p'), newer);
  file("profile/cache2/entries/0A1B", "cached", older);
  // An empty file still gets an entry, unlike an empty folder.
  file("profile/cache2/doomed/x", "", newer);
  file("profile/profile/profile.txt", "named like the base", newer);
  file("profile/.parentlock", "", older);
  // "." sorts before "/" in bytes, so sorting whole paths would put "a.b" ahead of "a/z". Sorting
  // each folder by name compares "a" with "a.b" and puts the folder's entries first.
  file("profile/a.b", "comes after the folder a", older);
  file("profile/a/z", "inside a", older);
  // These two folders add to the total but give no entries.
  home_.makeDir("profile/empty/deeper");
  // The link points at a file outside the profile, whose contents must not get into the archive.
  // The pipe has no writer, so an archiver that opened it for reading in the usual way would hang
  // here.
  ASSERT_EQ(::symlink("/etc/hostname", qPrintable(home_.path("profile/lock"))), 0);
  ASSERT_EQ(::mkfifo(qPrintable(home_.path("profile/fifo")), 0600), 0);

  const QString archive = home_.path("out/item/backup.zip");
  ASSERT_TRUE(Succeeded(pack(base, archive))) << delegate_.events.join("\n").toStdString();

  const QString extracted = home_.path("extracted");
  const QStringList expected{".parentlock",         "a/z",           "a.b",      "cache2/doomed/x",
                             "cache2/entries/0A1B", "places.sqlite", "prefs.js", "profile/profile.txt"};
  // This call also extracts the files that the loop below compares, so it has to come first.
  EXPECT_EQ(entriesOf(archive, extracted), expected);
  for (const QString& name : expected) {
    const QFileInfo original(base + "/" + name), copy(extracted + "/" + name);
    QFile a(original.filePath()), b(copy.filePath());
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    // Compared in seconds, since the original still has its fraction and the copy does not.
    EXPECT_EQ(copy.lastModified().toSecsSinceEpoch(), original.lastModified().toSecsSinceEpoch())
        << name.toStdString();
  }

  // 17 items below the folder, folders and skipped ones included; 8 entries, then the final report.
  ASSERT_GE(delegate_.events.size(), 3);
  EXPECT_EQ(delegate_.events.first(), "begin");
  // The 17 are 8 files, 7 folders, the link and the pipe. The percentage is worked out in float
  // and then widened, about 5.88 here, so that its text matches the recorded one digit for digit.
  EXPECT_EQ(delegate_.events[1], "progress .parentlock 1/17 " + QString::number(double(1.0f / 17 * 100)));
  EXPECT_EQ(delegate_.events.mid(delegate_.events.size() - 2), QStringList({"end", "progress  17/17 100"}));
  EXPECT_EQ(delegate_.events.count("begin"), 1);
  EXPECT_TRUE(delegate_.errors.isEmpty());
}

// Makes the files below the folder, each folder's entries created in name order or in its
// reverse; each file holds its own path.
void makeTree(const QString& folder, const QStringList& files, bool reverse) {
  QDir().mkpath(folder);
  // The map keeps its keys sorted, which gives the name order that the reverse flag turns round.
  QMap<QString, QStringList> children;  // name -> paths below it; a file has none
  for (const QString& path : files) {
    // The lookup alone creates the key with an empty list, which marks a plain file. For example
    // "a.txt" leaves an empty list, while "storage/b/c" and "storage/a" give "storage" the list
    // "b/c", "a". An empty folder therefore cannot be described this way.
    QStringList& below = children[path.section(u'/', 0, 0)];
    if (path.contains(u'/')) below << path.section(u'/', 1);
  }
  QStringList names = children.keys();
  if (reverse) std::reverse(names.begin(), names.end());
  for (const QString& name : names) {
    const QString path = folder + "/" + name;
    if (children[name].isEmpty()) {
      QFile out(path);
      if (out.open(QIODevice::WriteOnly)) out.write(path.toUtf8());
    } else {
      // The same direction is passed down, so the creation order holds at each depth.
      makeTree(path, children[name], reverse);
    }
  }
}

// Whether the file system lists each folder below this one in name order.
bool listedInNameOrder(const QString& folder) {
  QStringList names;
  // The iterator returns names as the file system lists them, whereas a QDir listing is sorted by
  // default and would prove nothing.
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  while (it.hasNext()) names << it.nextFileInfo().fileName();
  QStringList sorted = names;
  // Sorts by character code with case counted, so "Upper" comes before "a.txt"; for the plain
  // ASCII names used here that equals byte order.
  sorted.sort();
  if (names != sorted) return false;
  // Goes down into folders only; an empty folder counts as in order.
  return std::all_of(names.begin(), names.end(), [&folder](const QString& name) {
    const QString path = folder + "/" + name;
    return !QFileInfo(path).isDir() || listedInNameOrder(path);
  });
}

TEST_F(KCZipArchiverTest, EachFolderIsPackedInNameOrderDepthFirstAsZipDoes) {
  // The three "storage" names tell the possible sort rules apart. By whole path, "-" and "." come
  // before "/", giving "storage-wal", "storage.sqlite", "storage/a". By name within the folder,
  // "storage" is shortest and its contents come first. "Upper" shows that case counts.
  const QStringList files{"storage.sqlite", "storage/b/c", "storage/a", "storage-wal",
                          "Upper",          "a.txt",       "zz/1"};
  // zip -r takes each folder's entries in the order the file system lists them. tmpfs lists them
  // by creation (oldest or newest first, by kernel), so there the tree can be made to list in
  // name order, for zip to take the order this archive must have whatever the listing.
  QTemporaryDir shm(QStringLiteral("/dev/shm/kctest-XXXXXX"));
  // Without a usable /dev/shm the trees go to the test home, where the order check below decides
  // whether the test can run.
  const QString root = shm.isValid() ? shm.path() : home_.path("trees");
  QString listedTree = root + "/listed", reversedTree = root + "/reversed";
  makeTree(listedTree, files, false);
  makeTree(reversedTree, files, true);
  // If the kernel lists the newest entry first, it is the tree created in reverse that lists in
  // name order. After the swap listedTree is that one, and if neither qualifies the test is
  // skipped.
  if (!listedInNameOrder(listedTree)) std::swap(listedTree, reversedTree);
  if (!listedInNameOrder(listedTree)) GTEST_SKIP() << "no file system here lists folders by creation";

  QProcess zip;
  zip.setWorkingDirectory(listedTree);
  // -D leaves out folder entries, which this archive does not have either, and running inside the
  // tree on "." gives names relative to it.
  zip.start("zip", {"-r", "-D", "-q", home_.path("zip.zip"), "."});
  ASSERT_TRUE(zip.waitForFinished()) << "Debian's zip is needed";
  ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
  const QStringList zipOrder = entriesOf(home_.path("zip.zip"), home_.path("zip"));
  // Pins the reference itself, so that the loop below does not merely compare two equally wrong
  // orders.
  EXPECT_EQ(zipOrder, QStringList({"Upper", "a.txt", "storage/a", "storage/b/c", "storage-wal",
                                   "storage.sqlite", "zz/1"}));

  // The trees hold the same names created in opposite orders, so equal results show that the order
  // does not depend on the listing.
  for (const QString& tree : {listedTree, reversedTree}) {
    SCOPED_TRACE(tree.toStdString());
    // Each tree gets its own archive, because force is off and a second pack to the same path
    // would be refused.
    const QString archive = home_.path(QFileInfo(tree).fileName() + ".zip");
    ASSERT_TRUE(Succeeded(pack(tree, archive)));
    EXPECT_EQ(entriesOf(archive, home_.path(QFileInfo(tree).fileName())), zipOrder);
  }
}

TEST_F(KCZipArchiverTest, SingleFilePacksUnderItsNameAndEndsAtOneHundredPercent) {
  const QString picture = file("Pictures/desk top.jpg", "jpeg bytes");
  ASSERT_TRUE(Succeeded(pack(picture, home_.path("item/backup.zip"))));
  EXPECT_EQ(entriesOf(home_.path("item/backup.zip"), home_.path("x")), QStringList{"desk top.jpg"});
  // A lone file is not counted and gets no report of its own. The closing report must still say
  // 100 percent, although a total of 0 leaves nothing to divide by.
  EXPECT_EQ(delegate_.events, QStringList({"begin", "end", "progress  0/0 100"}));
}

TEST_F(KCZipArchiverTest, ExistingArchiveIsReplacedOnlyWithForce) {
  file("data/new.txt", "new");
  const QString archive = file("item/backup.zip", "old archive");

  // The refusal must come before the existing file is touched, which the check of its old bytes
  // confirms.
  EXPECT_FALSE(Succeeded(pack(home_.path("data"), archive, /*force=*/false)));
  ASSERT_EQ(delegate_.errors.size(), 1);
  EXPECT_EQ(delegate_.errors[0].code, KCErrorFileExists);
  QFile kept(archive);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "old archive");

  delegate_.errors.clear();
  EXPECT_TRUE(Succeeded(pack(home_.path("data"), archive, /*force=*/true)));
  EXPECT_TRUE(delegate_.errors.isEmpty());
  EXPECT_EQ(entriesOf(archive, home_.path("x")), QStringList{"new.txt"});
}

TEST_F(KCZipArchiverTest, PackingFailuresReportTheirErrorAndLeaveNoArchive) {
  struct Case {
    const char* name;
    QString target;
    QString archive;
    int code;
  };
  home_.makeDir("empty");
  // The last case has two things wrong, an empty folder and no archive path. Its expected code
  // shows that the path is checked before the folder is walked.
  const std::vector<Case> cases = {
      {"empty folder", home_.path("empty"), home_.path("a/backup.zip"), KCErrorInternal},
      {"missing target", home_.path("nothing"), home_.path("b/backup.zip"), KCErrorFileNotFound},
      {"no archive path", home_.path("empty"), QString(), KCErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delegate_.errors.clear();
    const std::optional<Error> failure = pack(c.target, c.archive);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain, kKCErrorDomain);
    EXPECT_EQ(failure->code, c.code);
    // The delegate heard what the call returns.
    EXPECT_EQ(delegate_.errors, QList<Error>{*failure});
    // The case without an archive path has no file to look for.
    if (!c.archive.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(c.archive));
    }
  }
}

TEST_F(KCZipArchiverTest, StopRemovesTheArchiveWhereverItComes) {
  // The first entry and the last one. After the last there is no further file at which a stop
  // could be noticed, yet the archive must still fail and go. The second round also relies on the
  // first having removed its archive, since force is off.
  for (const QString& stopAt : {QStringLiteral("a/1"), QStringLiteral("z/last")}) {
    SCOPED_TRACE(stopAt.toStdString());
    file("data/a/1", "one");
    file("data/b", "two");
    file("data/z/last", "three");
    delegate_.errors.clear();
    delegate_.onProgress = [stopAt](KCZipArchiver* archiver, const QString& name) {
      if (name == stopAt) archiver->stop();
    };
    EXPECT_FALSE(Succeeded(pack(home_.path("data"), home_.path("item/backup.zip"))));
    // The flag outlives the operation and is cleared when the next one begins.
    EXPECT_TRUE(archiver_.aborted());
    ASSERT_EQ(delegate_.errors.size(), 1);
    EXPECT_EQ(delegate_.errors[0].code, KCErrorAborted);
    EXPECT_FALSE(QFileInfo::exists(home_.path("item/backup.zip")));
  }
}

TEST_F(KCZipArchiverTest, AStopOfTheRunBeforeTheArchiverStartsIsNotLost) {
  file("data/a", "one");
  const auto run = std::make_shared<KCRun>();
  archiver_.setRun(run);
  // The run is aborted before archive() is called. Starting clears the archiver's own flag only,
  // so aborted() must still see the run's.
  run->abort();
  EXPECT_FALSE(Succeeded(pack(home_.path("data"), home_.path("item/backup.zip"))));
  ASSERT_EQ(delegate_.errors.size(), 1);
  EXPECT_EQ(delegate_.errors[0].code, KCErrorAborted);
  EXPECT_FALSE(QFileInfo::exists(home_.path("item/backup.zip")));
}

TEST_F(KCZipArchiverTest, FileThatCannotBeReadFailsTheArchive) {
  file("data/a", "first");
  const QString vanishing = file("data/b", "gone before it is read");
  file("data/c", "third");
  // The file disappears after the walk found it, as one may while its application runs.
  delegate_.onProgress = [&](KCZipArchiver*, const QString& name) {
    // "a" is packed before "b", so its report comes when "b" is already on the list but not yet
    // opened.
    if (name == "a") QFile::remove(vanishing);
  };
  EXPECT_FALSE(Succeeded(pack(home_.path("data"), home_.path("item/backup.zip"))));
  ASSERT_FALSE(delegate_.errors.isEmpty());
  // The system's own error must come through with its errno code and the path, not a general
  // settings error.
  EXPECT_EQ(delegate_.errors[0].domain, FileAttributeSource::kErrorDomain);
  EXPECT_EQ(delegate_.errors[0].code, ENOENT);
  EXPECT_TRUE(delegate_.errors[0].description.contains(vanishing));
  EXPECT_FALSE(QFileInfo::exists(home_.path("item/backup.zip")));

  if (::geteuid() == 0) return;  // root reads files whatever their mode
  QFile::remove(home_.path("data/c"));
  file("data/b", "unreadable");
  // Listing a folder needs no read permission on its files, so the walk still finds "b" and the
  // failure comes when it is opened.
  ASSERT_EQ(::chmod(qPrintable(home_.path("data/b")), 0), 0);
  delegate_.errors.clear();
  // The hook would otherwise delete "b" again after "a", and the error would be ENOENT instead of
  // EACCES.
  delegate_.onProgress = nullptr;
  EXPECT_FALSE(Succeeded(pack(home_.path("data"), home_.path("item/backup.zip"))));
  ASSERT_FALSE(delegate_.errors.isEmpty());
  EXPECT_EQ(delegate_.errors[0].code, EACCES);
  EXPECT_FALSE(QFileInfo::exists(home_.path("item/backup.zip")));
}

// A folder the walk cannot list, as a folder without read permission is for a user.
class UnlistableFolder : public FileAttributeSource {
 public:
  explicit UnlistableFolder(QString path) : path_(std::move(path)) {}
  std::optional<QStringList> contentsOfDirectory(const QString& path, Error& error) const override {
    // Other folders are listed for real, so the walk gets as far as the locked one. Unlike a
    // changed mode, this refusal also works when the tests run as root.
    if (path != path_) return FileAttributeSource::contentsOfDirectory(path, error);
    error = Error{kErrorDomain, EACCES, QStringLiteral("unreadable: ") + path};
    return std::nullopt;
  }

 private:
  QString path_;
};

TEST_F(KCZipArchiverTest, SubFolderThatCannotBeListedFailsTheArchive) {
  file("data/a", "first");
  file("data/locked/b", "never seen");
  const UnlistableFolder files(home_.path("data/locked"));
  archiver_.setFileAttributeSource(files);
  EXPECT_FALSE(Succeeded(pack(home_.path("data"), home_.path("item/backup.zip"))));
  ASSERT_EQ(delegate_.errors.size(), 1);
  EXPECT_EQ(delegate_.errors[0].code, EACCES);
  EXPECT_FALSE(QFileInfo::exists(home_.path("item/backup.zip")));
}

TEST_F(KCZipArchiverTest, UnpackingRefusesNamesLeavingTheFolder) {
  const QString payload = file("payload", "escaped");
  const QString archive = home_.path("evil.zip");
  {
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2(archive));
    ASSERT_TRUE(zip.addFileToZip(payload, "../x"));
    ASSERT_TRUE(zip.CloseZipFile2());
  }
  archiver_.setArchiveFilePath(archive);
  // The target lies one level down, so that an escaping "../x" would land in "target/x", still
  // inside the test home, where the last check looks for it.
  archiver_.setTargetPath(home_.path("target/inner"));
  archiver_.setDelegate(&delegate_);
  EXPECT_FALSE(Succeeded(archiver_.unarchive()));
  ASSERT_EQ(delegate_.errors.size(), 1);
  EXPECT_EQ(delegate_.errors[0].code, KCErrorInternal);
  EXPECT_FALSE(QFileInfo::exists(home_.path("target/x")));
}

// A few kilobytes that declare 16 TiB once unpacked: 4096 empty entries whose central records
// each state a size just under 4 GiB.
TEST_F(KCZipArchiverTest, UnpackingRefusesAnArchiveLargerThanTheFreeSpaceBeforeWritingAnything) {
  // The entries hold no data, so a refusal can only come from the sizes they declare.
  const QString payload = file("empty", "");
  const QString archive = home_.path("bomb.zip");
  constexpr int entries = 4096;
  {
    ZipArchive zip;
    ASSERT_TRUE(zip.CreateZipFile2(archive));
    for (int i = 0; i < entries; ++i) ASSERT_TRUE(zip.addFileToZip(payload, QString::number(i)));
    ASSERT_TRUE(zip.CloseZipFile2());
  }
  QFile bytes(archive);
  ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
  QByteArray zip = bytes.readAll();
  // Reads a little-endian number of up to four bytes, highest byte first: the bytes 00 10 give
  // 0x10 * 256 + 0 = 4096.
  const auto get = [&zip](qsizetype at, int count) {
    quint32 value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | uint8_t(zip[at + i]);
    return qsizetype(value);
  };
  // The closing record is 22 bytes long when the archive has no comment, so it starts that far
  // from the end.
  const qsizetype end = zip.size() - 22;
  ASSERT_EQ(get(end + 10, 2), entries);
  for (qsizetype at = get(end + 16, 4), i = 0; i < entries; ++i) {
    // Writes fe ff ff ff, which is 4294967294. One more would be the value that zip64 reserves to
    // mean that the size is stored elsewhere. Times 4096 entries this makes 16 TiB less 8 KiB.
    for (int b = 0; b < 4; ++b) zip[at + 24 + b] = char(b == 0 ? 0xfe : 0xff);
    // A central record is 46 fixed bytes followed by name, extra field and comment, whose lengths
    // it states itself.
    at += 46 + get(at + 28, 2) + get(at + 30, 2) + get(at + 32, 2);
  }
  // Reading left the position at the end; the patched bytes have the same length and replace the
  // old ones exactly.
  bytes.seek(0);
  bytes.write(zip);
  bytes.close();

  archiver_.setArchiveFilePath(archive);
  archiver_.setTargetPath(home_.path("target"));
  archiver_.setDelegate(&delegate_);
  EXPECT_FALSE(Succeeded(archiver_.unarchive()));
  ASSERT_EQ(delegate_.errors.size(), 1);
  EXPECT_EQ(delegate_.errors[0].code, KCErrorInternal);
  // Not even the target folder may exist, so the sizes must be added up before it is created.
  EXPECT_FALSE(QFileInfo::exists(home_.path("target")));
}

TEST_F(KCZipArchiverTest, UnpackingReportsEachEntryAndStopsWhenAsked) {
  file("data/a", "1");
  file("data/b", "2");
  file("data/c", "3");
  ASSERT_TRUE(Succeeded(pack(home_.path("data"), home_.path("item/backup.zip"))));

  RecordingDelegate unpacking;
  unpacking.onProgress = [](KCZipArchiver* archiver, const QString& name) {
    if (name == "b") archiver->stop();
  };
  // A second archiver with its own recorder, so that the events of packing do not mix with those
  // compared below.
  KCZipArchiver unarchiver;
  unarchiver.setArchiveFilePath(home_.path("item/backup.zip"));
  unarchiver.setTargetPath(home_.path("restored"));
  unarchiver.setDelegate(&unpacking);
  EXPECT_FALSE(Succeeded(unarchiver.unarchive()));
  // There is no report for "c". The error comes before the end, and the closing report says 3/3
  // and 100 percent even though the operation was stopped.
  EXPECT_EQ(unpacking.events,
            QStringList({"begin", "progress a 1/3 " + QString::number(double(1.0f / 3 * 100)),
                         "progress b 2/3 " + QString::number(double(2.0f / 3 * 100)),
                         "error " + QString(kKCErrorDomain) + " 6", "end", "progress  3/3 100"}));
  EXPECT_TRUE(QFileInfo::exists(home_.path("restored/a"))) << "what was extracted stays";

  // The same object is used again after a stop: getting "not found" instead of "stopped" shows
  // that the earlier flag was cleared.
  unarchiver.setArchiveFilePath(home_.path("missing.zip"));
  unpacking.errors.clear();
  EXPECT_FALSE(Succeeded(unarchiver.unarchive()));
  ASSERT_EQ(unpacking.errors.size(), 1);
  EXPECT_EQ(unpacking.errors[0].code, KCErrorFileNotFound);
}

}  // namespace
}  // namespace kc
