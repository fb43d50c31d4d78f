/*
 * Checks that opening below a folder neither reads nor creates anything outside it, and that a
 * held local file survives a change of its path. The fixture builds a root folder with links
 * leading to a sibling folder, and each of its tests runs twice, once per way of resolving paths.
 * The tests try paths that must be refused, then look at the sibling folder to see that it still
 * holds just its one file. The last test stands apart and uses its own temporary folder.
 */
#include "Beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "LocalFile.h"
#include "QtTestPrinters.h"

namespace kc {
namespace {

// Reads from the descriptor's current offset; a read error ends the loop just as the end of the
// file does.
QByteArray readAll(int fd) {
  QByteArray bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test. The bytes are on disk once
// `out` is closed on return.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
}

// A folder to resolve below, holding links to a folder and a file beside it, run once with the
// kernel's resolution and once with the folder-by-folder walk.
class BeneathTest : public ::testing::TestWithParam<bool> {
 protected:
  BeneathTest() {
    // Set before the first open, because openFolder and the tests rely on the parameter's way from
    // here on.
    Beneath::setWalkForced(GetParam());
    QDir().mkpath(root_ + "/sub/deeper");
    QDir().mkpath(outside_);
    writeFile(root_ + "/file.txt", "file");
    writeFile(root_ + "/sub/deeper/inner.txt", "inner");
    writeFile(outside_ + "/secret.txt", "secret");
    QFile::link(outside_, root_ + "/link-folder");
    QFile::link(outside_ + "/secret.txt", root_ + "/link-file");
    QFile::link(outside_, root_ + "/sub/link-folder");
    rootFd_ = Beneath::openFolder(root_);
  }
  // The switch is global to the process, so leaving it on would push later tests onto the walk.
  ~BeneathTest() override { Beneath::setWalkForced(false); }

  QStringList outsideNames() const {
    return QDir(outside_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }

  // Declared first because root_ and outside_ are built from its path; members are initialized in
  // order of declaration. rootFd_ comes last and so is destroyed before the folder is removed.
  QTemporaryDir dir_;
  const QString root_ = dir_.path() + "/root";
  const QString outside_ = dir_.path() + "/outside";
  FileDescriptor rootFd_;
};

TEST_P(BeneathTest, OpensOnlyWhatLiesBelowWithoutLinks) {
  ASSERT_TRUE(rootFd_);
  struct Case {
    const char* relative;
    const char* contents;  // nullptr: refused
  };
  // The three link paths and the missing folder fail during the open, while "..", ".", the doubled
  // slash and the absolute path are refused from their text alone. "sub/../file.txt" is refused
  // although it would end inside the root.
  for (const Case& c : std::vector<Case>{{"file.txt", "file"},
                                         {"sub/deeper/inner.txt", "inner"},
                                         {"link-file", nullptr},
                                         {"link-folder/secret.txt", nullptr},
                                         {"sub/link-folder/secret.txt", nullptr},
                                         {"sub/../file.txt", nullptr},
                                         {"../outside/secret.txt", nullptr},
                                         {"./file.txt", nullptr},
                                         {"sub//deeper/inner.txt", nullptr},
                                         {"missing/inner.txt", nullptr},
                                         {"/etc/hostname", nullptr}}) {
    SCOPED_TRACE(c.relative);
    const FileDescriptor file = Beneath::open(rootFd_.get(), c.relative, O_RDONLY);
    EXPECT_EQ(bool(file), c.contents != nullptr);
    if (file) {
      EXPECT_EQ(readAll(file.get()), c.contents);
    }
  }
  // The reopened folder must itself serve as a starting point for another open.
  const FileDescriptor itself = Beneath::open(rootFd_.get(), "", O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(itself);
  EXPECT_TRUE(Beneath::open(itself.get(), "file.txt", O_RDONLY));
}

TEST_P(BeneathTest, CreatesNothingThroughALink) {
  // "link-file" points at an existing file, so following it would open that file for writing; the
  // other two would make a new file outside.
  for (const char* relative : {"link-folder/made.txt", "link-file", "sub/link-folder/made.txt"}) {
    SCOPED_TRACE(relative);
    EXPECT_FALSE(Beneath::open(rootFd_.get(), relative, O_WRONLY | O_CREAT, 0600));
  }
  EXPECT_TRUE(Beneath::open(rootFd_.get(), "sub/made.txt", O_WRONLY | O_CREAT | O_EXCL, 0600));
  EXPECT_TRUE(QFileInfo::exists(root_ + "/sub/made.txt"));
  // "secret" is 6 bytes long, so an unchanged size shows the target was neither truncated nor
  // extended.
  EXPECT_EQ(QFile(outside_ + "/secret.txt").size(), 6);

  const FileDescriptor made = Beneath::makeFolders(rootFd_.get(), "sub/new/newer");
  ASSERT_TRUE(made);
  EXPECT_TRUE(Beneath::open(made.get(), "x", O_WRONLY | O_CREAT, 0600));
  EXPECT_TRUE(QFileInfo::exists(root_ + "/sub/new/newer/x"));
  // Folders that already exist count as success.
  EXPECT_TRUE(Beneath::makeFolders(rootFd_.get(), "sub/deeper"));
  EXPECT_FALSE(Beneath::makeFolders(rootFd_.get(), "link-folder/made"));
  EXPECT_FALSE(Beneath::makeFolders(rootFd_.get(), "sub/../escaped"));
  EXPECT_EQ(outsideNames(), QStringList{"secret.txt"});
  // "sub/../escaped" must not have left a folder beside the root either.
  EXPECT_FALSE(QFileInfo::exists(dir_.path() + "/escaped"));
}

// What is named through an open folder lands in that folder, though its name now leads elsewhere.
TEST_P(BeneathTest, APathThroughAnOpenFolderStaysInItWhenTheFolderIsSwappedForALink) {
  // Opened before the swap: the descriptor follows the folder itself, not its name.
  const FileDescriptor sub = Beneath::open(rootFd_.get(), "sub", O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(sub);
  ASSERT_TRUE(QDir().rename(root_ + "/sub", root_ + "/sub-moved"));
  ASSERT_TRUE(QFile::link(outside_, root_ + "/sub"));

  // By name, root/sub now leads outside; through the descriptor the file lands in sub-moved.
  writeFile(Beneath::pathThrough(sub.get(), "staged"), "new");
  EXPECT_TRUE(
      QFile::rename(Beneath::pathThrough(sub.get(), "staged"), Beneath::pathThrough(sub.get(), "new.txt")));
  EXPECT_EQ(outsideNames(), QStringList{"secret.txt"});
  QFile landed(root_ + "/sub-moved/new.txt");
  ASSERT_TRUE(landed.open(QIODevice::ReadOnly));
  EXPECT_EQ(landed.readAll(), "new");
  // Opened from the root by name, the same path meets the link and is refused.
  EXPECT_FALSE(Beneath::open(rootFd_.get(), "sub/new.txt", O_RDONLY));
}

// The parameter goes to setWalkForced, so false tries openat2 first and true always walks.
INSTANTIATE_TEST_SUITE_P(KernelAndWalk, BeneathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "FolderByFolder" : "InOneStep";
                         });

// A held file keeps being the file that was opened, read from its start by each reader; a path
// is opened without following a link or waiting on a FIFO.
TEST(LocalFileTest, ReadsTheHeldFileOrARegularFileAtThePath) {
  QTemporaryDir dir;
  writeFile(dir.path() + "/a.txt", "first");
  writeFile(dir.path() + "/b.txt", "other");
  const LocalFile held = LocalFile::opened(
      FileDescriptor(::open(QFile::encodeName(dir.path() + "/a.txt").constData(), O_RDONLY | O_CLOEXEC)),
      dir.path() + "/a.txt");
  // The path now leads to b.txt through a link, so reading "first" proves the held file is used
  // and not the path.
  ASSERT_TRUE(QFile::remove(dir.path() + "/a.txt"));
  ASSERT_TRUE(QFile::link(dir.path() + "/b.txt", dir.path() + "/a.txt"));
  // With an offset shared between readers, the second would start at the end and read nothing.
  for (int reader = 0; reader < 2; ++reader) {
    const FileDescriptor file = held.openToRead();
    ASSERT_TRUE(file);
    EXPECT_EQ(readAll(file.get()), "first");
  }
  EXPECT_EQ(held.path(), dir.path() + "/a.txt");

  ASSERT_EQ(mkfifo(QFile::encodeName(dir.path() + "/fifo").constData(), 0600), 0);
  // "a.txt" is a link by now, and the empty name leaves the path of the folder itself, which is no
  // regular file.
  for (const char* name : {"a.txt", "fifo", "missing", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(LocalFile(dir.path() + "/" + name).openToRead());
  }
  const FileDescriptor byPath = LocalFile(dir.path() + "/b.txt").openToRead();
  ASSERT_TRUE(byPath);
  EXPECT_EQ(readAll(byPath.get()), "other");
}

}  // namespace
}  // namespace kc
