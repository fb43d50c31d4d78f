// Items moved to the desktop's Trash out of an open folder.
#include "Trash.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "FileDescriptor.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

class TrashTest : public ::testing::Test {
 protected:
  static void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static FileDescriptor openFolder(const QString& path) {
    return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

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

  const std::optional<QString> first = Trash::moveIn(docs.get(), "a b.txt", root_ + "/docs/a b.txt");
  write(root_ + "/docs/a b.txt", "second");
  const std::optional<QString> second = Trash::moveIn(docs.get(), "a b.txt", root_ + "/docs/a b.txt");

  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, trash_ + "/files/a b.txt");
  EXPECT_EQ(*second, trash_ + "/files/a b 2.txt");
  EXPECT_EQ(read(*first), "first");
  EXPECT_EQ(read(*second), "second");
  EXPECT_FALSE(QFileInfo::exists(root_ + "/docs/a b.txt"));
  const QByteArray info = read(trash_ + "/info/a b 2.txt.trashinfo");
  EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QFile::encodeName(root_).replace(" ", "%20") +
                              "/docs/a%20b.txt\nDeletionDate="))
      << info.toStdString();
  EXPECT_EQ(Trash::moveIn(docs.get(), "a b.txt", root_ + "/docs/a b.txt"), std::nullopt);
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

  const std::optional<QString> inTrash = Trash::moveIn(docs.get(), "a.txt", root_ + "/root/docs/a.txt");

  ASSERT_TRUE(inTrash);
  EXPECT_EQ(read(*inTrash), "mine");
  EXPECT_EQ(read(root_ + "/outside/a.txt"), "outside");
  EXPECT_FALSE(QFileInfo::exists(root_ + "/root/docs-moved/a.txt"));
}

}  // namespace
}  // namespace kc
