// Items moved to the desktop's Trash out of an open folder: the home trash, and the trash at the
// top of another disk, where another user may have made the trash folders first.
#include "Trash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <functional>

#include "FileDescriptor.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}
QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
FileDescriptor openFolder(const QString& path) {
  return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}
mode_t modeOf(const QString& path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}
// The info file's "Path=" line, decoded.
QString recordedPath(const QString& infoFile) {
  for (const QByteArray& line : read(infoFile).split('\n'))
    if (line.startsWith("Path=")) return QUrl::fromPercentEncoding(line.mid(5));
  return "<no Path line>";
}

class TrashTest : public ::testing::Test {
 protected:
  testing::TempHome home_;
  const QString root_ = QString::fromStdString(home_.path().string());
  const QString trash_ = QString::fromStdString(home_.dataHome().string()) + "/Trash";
};

// Each item gets a name of its own in "files" and an info file with its former path; an item
// that is gone stays gone.
TEST_F(TrashTest, ItemsGoToFilesUnderNamesOfTheirOwnWithTheirFormerPaths) {
  write(root_ + "/docs/a b.txt", "first");
  const FileDescriptor docs = openFolder(root_ + "/docs");
  ASSERT_TRUE(docs);

  const Trash::Outcome first = Trash::moveIn(docs.get(), "a b.txt", root_ + "/docs/a b.txt");
  write(root_ + "/docs/a b.txt", "second");
  const Trash::Outcome second = Trash::moveIn(docs.get(), "a b.txt", root_ + "/docs/a b.txt");

  ASSERT_TRUE(first) << qPrintable(first.refusal);
  ASSERT_TRUE(second) << qPrintable(second.refusal);
  EXPECT_EQ(*first.path, trash_ + "/files/a b.txt");
  EXPECT_EQ(*second.path, trash_ + "/files/a b 2.txt");
  EXPECT_EQ(read(*first.path), "first");
  EXPECT_EQ(read(*second.path), "second");
  EXPECT_FALSE(QFileInfo::exists(root_ + "/docs/a b.txt"));
  const QByteArray info = read(trash_ + "/info/a b 2.txt.trashinfo");
  EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(root_).replace(" ", "%20") +
                              "/docs/a%20b.txt\nDeletionDate="))
      << info.toStdString();
  const Trash::Outcome gone = Trash::moveIn(docs.get(), "a b.txt", root_ + "/docs/a b.txt");
  EXPECT_FALSE(gone);
  EXPECT_FALSE(gone.refusal.isEmpty());
  EXPECT_EQ(QDir(trash_ + "/info").entryList(QDir::Files).size(), 2) << "no info file for what stayed";
}

// The item is taken from the folder that was opened: once its path leads through a link to a
// folder elsewhere, the file of that name there stays where it is.
TEST_F(TrashTest, TheItemIsTakenFromTheOpenFolderWhateverItsPathLeadsTo) {
  write(root_ + "/root/docs/a.txt", "mine");
  write(root_ + "/outside/a.txt", "outside");
  const FileDescriptor docs = openFolder(root_ + "/root/docs");
  ASSERT_TRUE(docs);
  ASSERT_TRUE(QDir().rename(root_ + "/root/docs", root_ + "/root/docs-moved"));
  ASSERT_TRUE(QFile::link(root_ + "/outside", root_ + "/root/docs"));

  const Trash::Outcome inTrash = Trash::moveIn(docs.get(), "a.txt", root_ + "/root/docs/a.txt");

  ASSERT_TRUE(inTrash) << qPrintable(inTrash.refusal);
  EXPECT_EQ(read(*inTrash.path), "mine");
  EXPECT_EQ(read(root_ + "/outside/a.txt"), "outside");
  EXPECT_FALSE(QFileInfo::exists(root_ + "/root/docs-moved/a.txt"));
}

// An item put back takes its info file out of the Trash with it; one whose former place was taken
// meanwhile stays in the Trash with its info file, and the newcomer stays too.
TEST_F(TrashTest, AnItemPutBackLeavesNoInfoFileAndNeverReplacesAnother) {
  write(root_ + "/docs/a.txt", "old");
  const FileDescriptor docs = openFolder(root_ + "/docs");
  ASSERT_TRUE(docs);
  const Trash::Outcome inTrash = Trash::moveIn(docs.get(), "a.txt", root_ + "/docs/a.txt");
  ASSERT_TRUE(inTrash) << qPrintable(inTrash.refusal);
  const QString infoFile = trash_ + "/info/a.txt.trashinfo";
  ASSERT_TRUE(QFileInfo::exists(infoFile));

  write(root_ + "/docs/a.txt", "new");
  EXPECT_FALSE(Trash::putBack(*inTrash.path, root_ + "/docs/a.txt"));
  EXPECT_EQ(read(root_ + "/docs/a.txt"), "new");
  EXPECT_EQ(read(*inTrash.path), "old");
  EXPECT_TRUE(QFileInfo::exists(infoFile));

  ASSERT_TRUE(QFile::remove(root_ + "/docs/a.txt"));
  EXPECT_TRUE(Trash::putBack(*inTrash.path, root_ + "/docs/a.txt"));
  EXPECT_EQ(read(root_ + "/docs/a.txt"), "old");
  EXPECT_TRUE(QDir(trash_ + "/files").isEmpty());
  EXPECT_TRUE(QDir(trash_ + "/info").isEmpty());
}

// A name as long as a name can be leaves no room for the info file's suffix: its name in the
// trash is cut at a whole character to fit, a second one of that name gets a name of its own,
// and the info files keep the full former path.
TEST_F(TrashTest, ANameTooLongForItsInfoFileIsShortenedInTheTrash) {
  const QString name = "a" + QString(123, QChar(0xE9)) + ".txt";  // 251 bytes in UTF-8
  ASSERT_EQ(QFile::encodeName(name).size(), 251);
  const QString path = root_ + "/docs/" + name;
  const FileDescriptor docs = [&] {
    write(path, "first");
    return openFolder(root_ + "/docs");
  }();

  const Trash::Outcome first = Trash::moveIn(docs.get(), name, path);
  write(path, "second");
  const Trash::Outcome second = Trash::moveIn(docs.get(), name, path);

  ASSERT_TRUE(first) << qPrintable(first.refusal);
  ASSERT_TRUE(second) << qPrintable(second.refusal);
  EXPECT_EQ(*first.path, trash_ + "/files/a" + QString(120, QChar(0xE9)) + ".txt");
  EXPECT_EQ(*second.path, trash_ + "/files/a" + QString(119, QChar(0xE9)) + " 2.txt");
  EXPECT_EQ(read(*first.path), "first");
  EXPECT_EQ(read(*second.path), "second");
  for (const Trash::Outcome* moved : {&first, &second}) {
    const QString infoFile = trash_ + "/info/" + QFileInfo(*moved->path).fileName() + ".trashinfo";
    EXPECT_LE(QFile::encodeName(QFileInfo(infoFile).fileName()).size(), NAME_MAX);
    EXPECT_EQ(recordedPath(infoFile), path);
  }
}

// A home without "~/.local/share": the home trash's whole path is made, private to the user.
TEST_F(TrashTest, AMissingDataFolderIsMadeForTheHomeTrash) {
  ASSERT_TRUE(QDir(root_ + "/.local").removeRecursively());
  write(root_ + "/a.txt", "mine");
  const FileDescriptor folder = openFolder(root_);

  const Trash::Outcome inTrash = Trash::moveIn(folder.get(), "a.txt", root_ + "/a.txt");

  ASSERT_TRUE(inTrash) << qPrintable(inTrash.refusal);
  EXPECT_EQ(*inTrash.path, trash_ + "/files/a.txt");
  EXPECT_EQ(read(*inTrash.path), "mine");
  for (const QString& made : {root_ + "/.local", root_ + "/.local/share", trash_, trash_ + "/files"})
    EXPECT_EQ(modeOf(made), 0700u) << qPrintable(made);
}

// An item on another disk (a tmpfs open to everyone, as a shared disk's top folder is) goes to
// the trash at its top, in folders that are the user's own and closed to everyone else; folders
// that another user made or could change are never used, and the item then stays with the reason.
class TopTrashTest : public TrashTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(top_));
    if (::mount("tmpfs", QFile::encodeName(top_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=1m,mode=1777") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(QFile::encodeName(top_).constData(), MNT_DETACH);
  }
  static void folder(const QString& path, mode_t mode, uid_t owner = ::geteuid()) {
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, owner), 0) << std::strerror(errno);
  }

  static constexpr uid_t kOtherUser = 65534;
  const testing::TempDir disk_;
  const QString top_ = QString::fromStdString(disk_.str()) + "/disk";
  const QString own_ = top_ + "/.Trash-" + QString::number(::geteuid());
  const QString shared_ = top_ + "/.Trash/" + QString::number(::geteuid());
  bool mounted_ = false;
};

TEST_F(TopTrashTest, OnlyTrashFoldersOfTheUsersOwnClosedToOthersTakeTheItem) {
  struct Case {
    const char* what;
    bool otherUser;  // needs files handed to another user
    std::function<void(const QString& top, const QString& own, const QString& shared)> prepare;
    QString took;     // the trash folder that takes the item, empty when it stays
    QString refusal;  // part of the reason it stays
  };
  const uid_t other = kOtherUser;
  const std::vector<Case> cases = {
      {"nothing there yet", false, [](auto&, auto&, auto&) {}, own_, {}},
      {"a shared .Trash with the sticky bit",
       false,
       [](auto& top, auto&, auto&) { folder(top + "/.Trash", 01777); },
       shared_,
       {}},
      {"a shared .Trash without the sticky bit",
       false,
       [](auto& top, auto&, auto&) { folder(top + "/.Trash", 0777); },
       own_,
       {}},
      {"a shared .Trash that is a link",
       false,
       [](auto& top, auto&, auto&) {
         folder(top + "/elsewhere", 01777);
         ASSERT_TRUE(QFile::link(top + "/elsewhere", top + "/.Trash"));
       },
       own_,
       {}},
      {"the user's folder in the shared .Trash made by another user",
       true,
       [other](auto& top, auto&, auto& shared) {
         folder(top + "/.Trash", 01777);
         folder(shared, 0777, other);
       },
       own_,
       {}},
      {".Trash-<uid> open to everyone",
       false,
       [](auto&, auto& own, auto&) { folder(own, 0777); },
       {},
       "can be written by other users"},
      {".Trash-<uid> writable by its group",
       false,
       [](auto&, auto& own, auto&) { folder(own, 0770); },
       {},
       "can be written by other users"},
      {".Trash-<uid> a link to a folder of the user's own",
       false,
       [](auto& top, auto& own, auto&) {
         folder(top + "/mine", 0700);
         ASSERT_TRUE(QFile::link(top + "/mine", own));
       },
       {},
       "is a link"},
      {"files inside .Trash-<uid> open to everyone",
       false,
       [](auto&, auto& own, auto&) {
         folder(own, 0700);
         folder(own + "/files", 0777);
       },
       {},
       "can be written by other users"},
      {".Trash-<uid> with files and info made by another user, mode 777",
       true,
       [other](auto&, auto& own, auto&) {
         folder(own + "/files", 0777, other);
         folder(own + "/info", 0777, other);
         folder(own, 0777, other);
       },
       {},
       "belongs to another user"},
      {".Trash-<uid> of the user's own with info made by another user",
       true,
       [other](auto&, auto& own, auto&) {
         folder(own, 0700);
         folder(own + "/info", 0700, other);
       },
       {},
       "belongs to another user"},
      {"no sticky .Trash, and .Trash-<uid> made by another user",
       true,
       [other](auto& top, auto& own, auto&) {
         folder(top + "/.Trash", 0777);
         folder(own, 0700, other);
       },
       {},
       "belongs to another user"},
  };
  const std::string noOtherUser = testing::whyNoOtherUserCanOwnFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherUser && !noOtherUser.empty()) continue;
    for (const QString& name : QDir(top_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      ASSERT_TRUE(QFileInfo(top_ + "/" + name).isSymLink() ? QFile::remove(top_ + "/" + name)
                                                           : QDir(top_ + "/" + name).removeRecursively());
    c.prepare(top_, own_, shared_);
    write(top_ + "/docs/a.txt", "mine");
    const FileDescriptor docs = openFolder(top_ + "/docs");

    const Trash::Outcome moved = Trash::moveIn(docs.get(), "a.txt", top_ + "/docs/a.txt");

    if (c.took.isEmpty()) {
      EXPECT_FALSE(moved) << qPrintable(*moved.path);
      EXPECT_TRUE(moved.refusal.contains(c.refusal)) << qPrintable(moved.refusal);
      EXPECT_EQ(read(top_ + "/docs/a.txt"), "mine");
      for (const QString& info : {own_ + "/info", shared_ + "/info"})
        EXPECT_TRUE(QDir(info).isEmpty()) << qPrintable(info);
      continue;
    }
    ASSERT_TRUE(moved) << qPrintable(moved.refusal);
    EXPECT_EQ(*moved.path, c.took + "/files/a.txt");
    EXPECT_EQ(read(c.took + "/files/a.txt"), "mine");
    EXPECT_EQ(recordedPath(c.took + "/info/a.txt.trashinfo"), top_ + "/docs/a.txt");
    EXPECT_FALSE(QFileInfo::exists(top_ + "/docs/a.txt"));
    for (const QString& made : {c.took, c.took + "/files", c.took + "/info"})
      EXPECT_EQ(modeOf(made), 0700u) << qPrintable(made);
  }
  if (!noOtherUser.empty()) GTEST_SKIP() << "the cases of another user's folders: " << noOtherUser;
}

}  // namespace
}  // namespace kc
