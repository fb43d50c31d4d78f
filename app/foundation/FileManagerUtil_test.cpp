/*
 * Tests the walks, the listings, the temporary paths and the map form of ListingEntry, mostly on
 * real folders in temporary directories. FolderWalkTest builds the same small tree for each of its
 * tests. ScriptedSource stands in front of the system source to add failures, owners and read-only
 * items for chosen paths, and counts the reads. One test uses real modes and owners instead and,
 * when run as root, lists in a child process that has switched to another user.
 */
#include "FileManagerUtil.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include "AppLog.h"
#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next step.
void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path) << bytes; }

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Answers like the system, except for the paths a test names; every item belongs to user 1000
// and may be written unless the test says otherwise, whoever runs the test.
class ScriptedSource : public FileAttributeSource {
 public:
  // The read is counted and the hook runs before the outcome is decided, so a test can act while a
  // walk is inside a folder. A refused folder gives EACCES and refused attributes give EIO, which
  // lets a test tell which of the two calls failed.
  std::optional<QStringList> contentsOfDirectory(const QString& path, Error& error) const override {
    ++folderReads;
    if (onFolderRead) onFolderRead(path);
    if (unreadable.contains(path)) {
      error = Error{kErrorDomain, EACCES, QStringLiteral("unreadable: ") + path};
      return std::nullopt;
    }
    return FileAttributeSource::contentsOfDirectory(path, error);
  }
  std::optional<FileAttributes> attributesOfItem(const QString& path, Error& error) const override {
    ++itemReads;
    if (unreadable.contains(path)) {
      error = Error{kErrorDomain, EIO, QStringLiteral("no attributes: ") + path};
      return std::nullopt;
    }
    std::optional<FileAttributes> attributes = FileAttributeSource::attributesOfItem(path, error);
    // Replaces the real owner of each item. Otherwise the sync rules would leave out everything
    // when the tests run as root.
    if (attributes) attributes->ownerId = rootOwned.contains(path) ? 0 : 1000;
    return attributes;
  }
  bool isWritableFile(const QString& path) const override { return !readOnly.contains(path); }

  // Read by several threads during a listing, so a test changes these sets only between calls.
  QSet<QString> unreadable, rootOwned, readOnly;
  std::function<void(const QString&)> onFolderRead;
  // Atomic: the listings ask from several threads.
  mutable std::atomic<int> folderReads = 0;
  mutable std::atomic<int> itemReads = 0;
};

// root/
//   a.txt (5 bytes)   .hidden (100 bytes)   link -> sub
//   sub/  b.txt (3 bytes)   .h2 (50 bytes)   parent -> ..   deeper/ c.txt (7 bytes)
class FolderWalkTest : public ::testing::Test {
 protected:
  // The sizes are chosen so that a wrong sum points to its cause: the visible files give 5 + 3 + 7
  // = 15, while the hidden ones would add 100 or 50.
  void SetUp() override {
    fs::create_directories(root() / "sub/deeper");
    writeFile(root() / "a.txt", "12345");
    writeFile(root() / ".hidden", std::string(100, 'h'));
    writeFile(root() / "sub/b.txt", "abc");
    writeFile(root() / "sub/.h2", std::string(50, 'h'));
    writeFile(root() / "sub/deeper/c.txt", "1234567");
    fs::create_directory_symlink(root() / "sub", root() / "link");
    // Leads back to the root, so a walk that followed links would go round in a circle.
    fs::create_directory_symlink("..", root() / "sub/parent");
  }
  fs::path root() const { return dir_ / "root"; }
  // The root is returned without a trailing slash, which appending an empty part would add.
  // ScriptedSource compares paths as plain text, so the spelling must match exactly.
  QString path(const std::string& relative = {}) const {
    return relative.empty() ? q(root()) : q(root() / relative);
  }

  testing::TempDir dir_;
};

TEST_F(FolderWalkTest, SizeAndCountSkipHiddenItemsAndNeverFollowLinks) {
  struct Case {
    std::string relative;
    quint64 size;
    quint64 count;
  };
  // The root has 5 + 3 + 7 = 15 bytes in three files, and sub has 3 + 7 = 10 in two. A hidden file
  // named as the start path counts in full, because the name rule applies only to items found
  // inside a folder. A missing path is no error.
  for (const Case& c : {Case{"", 15, 3}, Case{"sub", 10, 2}, Case{"a.txt", 5, 1}, Case{"link", 0, 0},
                        Case{"sub/parent", 0, 0}, Case{".hidden", 100, 1}, Case{"missing", 0, 0}}) {
    // Set beforehand to show that the call clears it.
    std::optional<Error> error = Error{};
    EXPECT_EQ(Util::fileSizeAtPath(path(c.relative), error), c.size) << c.relative;
    EXPECT_FALSE(error) << c.relative;
    error = Error{};
    EXPECT_EQ(Util::fileNumAtPath(path(c.relative), error), c.count) << c.relative;
    EXPECT_FALSE(error) << c.relative;
  }
  fs::create_directory(dir_ / "onlyHidden");
  writeFile(dir_ / "onlyHidden/.a", "xyz");
  std::optional<Error> error;
  EXPECT_EQ(Util::fileSizeAtPath(q(dir_ / "onlyHidden"), error), 0u);
}

TEST_F(FolderWalkTest, ACancelBeforeTheCallReadsNothingAndACancelDuringItStopsTheDescent) {
  const std::atomic<bool> cancelled{true};
  ScriptedSource source;
  std::optional<Error> error;
  EXPECT_EQ(Util::fileSizeAtPath(path(), error, &cancelled, source), 0u);
  EXPECT_EQ(Util::fileNumAtPath(path(), error, &cancelled, source), 0u);
  EXPECT_EQ(source.folderReads + source.itemReads, 0);

  // Cancelled while the top folder is read: its own files still count, no sub-folder is entered.
  std::atomic<bool> cancel{false};
  // The hook fires after the root has passed its own cancel test. The call for sub then finds the
  // flag set and returns before it reads the folder.
  source.onFolderRead = [&](const QString&) { cancel = true; };
  EXPECT_EQ(Util::fileSizeAtPath(path(), error, &cancel, source), 5u);
  EXPECT_FALSE(error);
  cancel = false;
  EXPECT_EQ(Util::fileNumAtPath(path(), error, &cancel, source), 1u);
  // One folder read for each of the two calls, that of the root.
  EXPECT_EQ(source.folderReads, 2);
}

TEST_F(FolderWalkTest, AFailureStopsTheWalkWithTheSumSoFarAndTheError) {
  ScriptedSource source;
  source.unreadable.insert(path("sub/deeper"));
  std::optional<Error> error;
  // a.txt (5) and, in sub, b.txt (3) come before the unreadable "deeper".
  EXPECT_EQ(Util::fileSizeAtPath(path(), error, nullptr, source), 8u);
  ASSERT_TRUE(error);
  // The attribute read of "deeper" fails first, so its folder read, which would give EACCES, is
  // not reached.
  EXPECT_EQ(error->code, EIO);

  // Now the start path itself fails, which total() reports instead of folderTotal().
  source.unreadable = {path("sub")};
  AppLog::Capture log;
  EXPECT_EQ(Util::fileNumAtPath(path("sub"), error, nullptr, source), 0u);
  EXPECT_EQ(error->code, EIO);
  EXPECT_TRUE(log.contains("Failed:NSFileManager::attributesOfItemAtPath:error:"));
}

// The paths are compared as text and links are not resolved, so "sub/parent" stays as listed.
std::vector<std::string> relativePaths(const QList<ListingEntry>& entries, const fs::path& root) {
  std::vector<std::string> paths;
  for (const ListingEntry& entry : entries)
    paths.push_back(fs::path(entry.path.toStdString()).lexically_relative(root).string());
  return paths;
}

TEST_F(FolderWalkTest, ListingIsDepthFirstWithFoldersAndLinksOfSizeZero) {
  std::optional<Error> error;
  const QList<ListingEntry> entries = Util::listOfDirectoryAtPath(path(), error);
  EXPECT_FALSE(error);
  // Nothing follows "link" or "sub/parent" from inside them, since links are listed but not
  // entered.
  EXPECT_THAT(relativePaths(entries, root()), ElementsAre("a.txt", "link", "sub", "sub/b.txt", "sub/deeper",
                                                          "sub/deeper/c.txt", "sub/parent"));
  for (const ListingEntry& entry : entries) {
    EXPECT_EQ(entry.href, entry.path);
    EXPECT_EQ(entry.name, QFileInfo(entry.path).fileName());
    EXPECT_TRUE(entry.modDate.isValid()) << entry.path.toStdString();
  }
  // The result of the search is used unchecked, so this may be asked only for paths in the
  // listing.
  const auto entry = [&](const std::string& relative) {
    return *std::find_if(entries.begin(), entries.end(),
                         [&](const ListingEntry& e) { return e.path == path(relative); });
  };
  EXPECT_EQ(entry("a.txt").size, 5u);
  EXPECT_FALSE(entry("a.txt").isDirectory);
  EXPECT_EQ(entry("sub").size, 0u);
  EXPECT_TRUE(entry("sub").isDirectory);
  EXPECT_EQ(entry("link").size, 0u);
  EXPECT_FALSE(entry("link").isDirectory);
  // QDateTime compares instants, so the listing's UTC date equals the local date that QFileInfo
  // gives.
  EXPECT_EQ(entry("a.txt").modDate, QFileInfo(path("a.txt")).lastModified());
}

// The trees below the first level are listed by several threads; the listing is still one
// depth-first walk in name order, and a failure deep in any tree is the listing's error.
TEST(FolderListingTest, ManyFirstLevelFoldersListInWalkOrder) {
  testing::TempDir dir;
  const fs::path root = dir / "root";
  std::vector<std::string> expected;
  // Twelve folders are more than the four threads, so at least one thread has to take several.
  // Two-digit numbers make the byte order of the names the same as the loop order.
  for (int folder = 0; folder < 12; ++folder) {
    const std::string name = "f" + std::to_string(folder / 10) + std::to_string(folder % 10);
    fs::create_directories(root / name / "inner");
    expected.insert(expected.end(), {name, name + "/inner"});
    for (const std::string file : {"inner/x", "inner/y"}) {
      writeFile(root / name / file, "x");
      expected.push_back(name + "/" + file);
    }
    writeFile(root / name / "z", "z");
    expected.push_back(name + "/z");
    // "f00.txt" sorts after "f00", which is its prefix, and before "f01". A file thus stands
    // between every two folders, and a tree put in the wrong place would break the expected order.
    writeFile(root / (name + ".txt"), "t");
    expected.push_back(name + ".txt");
  }

  ScriptedSource source;
  std::optional<Error> error;
  EXPECT_THAT(relativePaths(Util::listOfDirectoryAtPathForSync(q(root), error, source), root),
              ElementsAreArray(expected));
  EXPECT_FALSE(error);
  // Each round makes six items: the folder, inner, x, y, z and the text file. Each is asked for
  // its attributes once, and the root is not asked at all.
  EXPECT_EQ(source.itemReads, 12 * 6);

  // The failing item lies two levels down, so its error has to pass from the tree's own listing to
  // the final one.
  source.unreadable = {q(root / "f07/inner")};
  const QList<ListingEntry> entries = Util::listOfDirectoryAtPath(q(root), error, source);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, EIO);
  // The trailing slash in the prefix keeps "f07/inner" itself: only its two files are missing from
  // the listing.
  std::erase_if(expected, [](const std::string& path) { return path.starts_with("f07/inner/"); });
  EXPECT_THAT(relativePaths(entries, root), ElementsAreArray(expected));
}

TEST_F(FolderWalkTest, ListedNamesAndPathsAreInNormalFormCBesideTheSpellingOnDisk) {
  const std::string decomposed = "Cafe\xCC\x81.txt";  // "e" + combining acute accent
  writeFile(root() / decomposed, "x");
  std::optional<Error> error;
  const QList<ListingEntry> entries = Util::listOfDirectoryAtPath(path(), error);
  const QString composed = QString::fromUtf8("Caf\xC3\xA9.txt");
  // An upper-case "C" sorts before the lower-case names in byte order, which makes this the first
  // entry.
  ASSERT_EQ(entries.first().name, composed);
  EXPECT_EQ(entries.first().path, path() + u'/' + composed);
  EXPECT_EQ(entries.first().diskPath, path() + u'/' + QString::fromStdString(decomposed));
}

TEST_F(FolderWalkTest, ListingKeepsWhatItCouldReadAndReportsTheFailure) {
  ScriptedSource source;
  // "a.txt" is the first visible name, so entries.first() below is an item without attributes.
  source.unreadable = {path("a.txt"), path("sub/deeper")};
  std::optional<Error> error;
  AppLog::Capture log;
  const QList<ListingEntry> entries = Util::listOfDirectoryAtPath(path(), error, source);
  EXPECT_THAT(relativePaths(entries, root()),
              ElementsAre("a.txt", "link", "sub", "sub/b.txt", "sub/deeper", "sub/parent"));
  EXPECT_FALSE(entries.first().modDate.isValid());
  EXPECT_EQ(entries.first().size, 0u);
  ASSERT_TRUE(error);
  EXPECT_TRUE(log.contains("Failed:NFileManager::attributesOfItemAtPath:error:"));
  EXPECT_TRUE(log.contains("[childPath = " + path("a.txt") + ", isDirectory = 0]"));

  // A listing reads the start folder without asking for its attributes, hence EACCES here and not
  // EIO.
  source.unreadable = {path()};
  EXPECT_TRUE(Util::listOfDirectoryAtPath(path(), error, source).isEmpty());
  EXPECT_EQ(error->code, EACCES);
  EXPECT_TRUE(Util::listOfDirectoryAtPathForSync(path(), error, source).isEmpty());
  EXPECT_EQ(error->code, EACCES);
}

TEST_F(FolderWalkTest, SyncListingLeavesOutReadOnlyRootOwnedAndUnreadableItemsAtTheFirstLevelOnly) {
  writeFile(root() / "readonly.txt", "r");
  writeFile(root() / "system.txt", "s");
  writeFile(root() / "broken.txt", "b");
  ScriptedSource source;
  // Each sync rule has one item at the first level. The read-only and owner rules also match one
  // item inside sub, and those two must stay in the listing.
  source.readOnly = {path("readonly.txt"), path("sub/b.txt")};
  source.rootOwned = {path("system.txt"), path("sub/deeper")};
  source.unreadable = {path("broken.txt")};
  std::optional<Error> error;
  AppLog::Capture log;
  const QList<ListingEntry> entries = Util::listOfDirectoryAtPathForSync(path(), error, source);
  EXPECT_THAT(relativePaths(entries, root()), ElementsAre("a.txt", "link", "sub", "sub/b.txt", "sub/deeper",
                                                          "sub/deeper/c.txt", "sub/parent"));
  EXPECT_TRUE(log.contains("read only file:" + path("readonly.txt")));
  EXPECT_TRUE(log.contains("system file:" + path("system.txt")));
  ASSERT_TRUE(error);
  // Only broken.txt sets the error; read-only and system-owned items are logged and left out
  // without one.
  EXPECT_EQ(error->code, EIO);
  // The "childPath" line is written only where the sync rules do not apply. It is missing for a
  // first-level item and present for one inside sub, which shows where the rules end.
  EXPECT_FALSE(log.contains("[childPath = " + path("a.txt")));
  EXPECT_TRUE(log.contains("[childPath = " + path("sub/b.txt")));
}

// Runs `list` as the user the sync would run as and returns the paths it listed. Root may write
// every file, so under root the listing runs in a child process switched to "nobody".
std::vector<std::string> listAsUnprivilegedUser(const std::function<std::vector<std::string>()>& list) {
  if (geteuid() != 0) return list();
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {"pipe failed"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // The order matters: after setuid() the process would no longer have the right to change its
    // groups. The child leaves through _exit() so that it does not run the test program's own exit
    // handlers.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::string out;
    for (const std::string& line : list()) out += line + '\n';
    const bool written = write(pipeEnds[1], out.data(), out.size()) == ssize_t(out.size());
    _exit(written ? 0 : 3);
  }
  // While the parent kept this end open, read() would never report the end of the pipe.
  close(pipeEnds[1]);
  std::string out;
  char buffer[4096];
  // Reads to the end before waitpid(). A child with more output than the pipe holds would
  // otherwise block in write() while the parent waited for it.
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The text takes the place of the listing, so a failed child shows up in the caller's
  // comparison.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"child failed"};
  std::vector<std::string> lines;
  // Every line ends with a newline, so nothing is left over after the last one found.
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  return lines;
}

TEST(SyncListingTest, RealReadOnlyAndRootOwnedItemsAreLeftOutAtTheFirstLevel) {
  const bool asRoot = geteuid() == 0;
  // Root ignores the read-only modes, so as root the test needs another user to list as.
  if (const std::string why = testing::whyNoOtherUserCanOwnFiles(); asRoot && !why.empty())
    GTEST_SKIP() << why;
  testing::TempDir dir;
  const fs::path root = dir / "sync";
  fs::create_directories(root / "folder");
  writeFile(root / "mine.txt", "m");
  writeFile(root / "readonly.txt", "r");
  writeFile(root / "folder/readonly-inside.txt", "i");
  // Mode 0444 takes the write permission from the owner as well, so the write check fails although
  // the listing user owns the file.
  fs::permissions(root / "readonly.txt", fs::perms(0444));
  fs::permissions(root / "folder/readonly-inside.txt", fs::perms(0444));
  if (asRoot) {
    // Everything belongs to "nobody" except one writable file that stays root's.
    writeFile(root / "system.txt", "s");
    // Writable by everyone, so it passes the write check and is left out for its owner alone.
    fs::permissions(root / "system.txt", fs::perms(0666));
    // Lets the other user enter the temporary directory that root created.
    fs::permissions(dir.path(), fs::perms(0755));
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      if (item.path().filename() == "system.txt") continue;
      ASSERT_EQ(lchown(item.path().c_str(), 65534, 65534), 0);
    }
    // The iterator gives only what lies below the root folder, so the folder itself is handed over
    // separately.
    ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
  }
  const std::vector<std::string> listed = listAsUnprivilegedUser([&] {
    std::optional<Error> error;
    return relativePaths(Util::listOfDirectoryAtPathForSync(q(root), error), root);
  });
  // "readonly-inside.txt" stays because it lies below the first level. "system.txt" is made only
  // under root and must not appear.
  EXPECT_THAT(listed, ElementsAre("folder", "folder/readonly-inside.txt", "mine.txt"));
}

TEST(TemporaryFolderTest, TemporaryFilesAreFreshNamesInAPrivateFolderAndNothingIsCreated) {
  testing::TempHome home;
  const QString folder = Util::temporaryDirectory();
  // The user id in the name gives each user a separate folder under a shared temporary root.
  EXPECT_EQ(folder, q(home.tmp()) + u'/' + Bundle::bundleIdentifier() + u'-' + QString::number(geteuid()));
  struct stat status {};
  ASSERT_EQ(stat(folder.toLocal8Bit().constData(), &status), 0);
  // The mask leaves the permission bits alone; 0700 gives group and others no access.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  const QString first = Util::temporaryFile();
  const QString second = Util::temporaryFile();
  EXPECT_NE(first, second);
  for (const QString& file : {first, second}) {
    EXPECT_EQ(QFileInfo(file).path(), folder);
    // A UUID without braces has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(QFileInfo(file).fileName().size(), 36);
  }
  // Hidden entries are included in the check, so a leftover whose name starts with a dot would be
  // noticed too.
  EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

  EXPECT_EQ(Util::kestrumCloudLibraryPath(), q(home.dataHome()) + u'/' + Bundle::bundleIdentifier());
  EXPECT_FALSE(QFileInfo::exists(Util::kestrumCloudLibraryPath()));
}

TEST(TemporaryFolderTest, AFolderTakenByAnotherOwnerGivesNoTemporaryFiles) {
  testing::TempHome home;
  // The same name as the folder would get, taken here by a plain file so that the folder cannot be
  // made.
  const fs::path taken =
      home.tmp() / (Bundle::bundleIdentifier().toStdString() + '-' + std::to_string(geteuid()));
  writeFile(taken, "not a folder");
  AppLog::Capture log;
  EXPECT_TRUE(Util::temporaryDirectory().isEmpty());
  EXPECT_TRUE(Util::temporaryFile().isEmpty());
  EXPECT_TRUE(log.contains(
      "[]Failed:NSFileManager::createDirectoryAtPath:withIntermediateDirectories:attributes:error:[not a "
      "folder of uid " +
      QString::number(geteuid()) + ", path=" + q(taken) + "]"));
}

TEST(ListingEntryTest, DictionaryFormCarriesTheRecordKeysAndLeavesOutAMissingDate) {
  ListingEntry entry{"/a/b", "b", true, "/a/b", QDateTime::fromSecsSinceEpoch(1000), 0, "/a/b"};
  const QVariantMap map = entry.toVariantMap();
  // QVariantMap keeps its keys sorted, hence the alphabetical list. The path on disk is not among
  // the keys.
  EXPECT_EQ(map.keys(), (QStringList{"href", "isDirectory", "modDate", "name", "path", "size"}));
  EXPECT_EQ(map["isDirectory"], QVariant(true));
  EXPECT_EQ(map["size"].toULongLong(), 0u);
  // An invalid date removes the key altogether instead of storing an empty value.
  entry.modDate = {};
  EXPECT_FALSE(entry.toVariantMap().contains("modDate"));
}

}  // namespace
}  // namespace kc
