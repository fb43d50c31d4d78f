// The sync's way to the Trash of the user's home.
#include "ShellHooks.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "FileDescriptor.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

// Moves one real file out of a temporary home through the sync's hook, then asks for the same move
// again. The first call must give a path under the Trash of that home's data folder, the second a
// refusal with the system's reason.
TEST(ShellHooksTest, MoveToTrashTellsWhereTheItemWentOrWhyItStayed) {
  testing::TempHome home;
  const QString folder = QString::fromStdString(home.path().string());
  const QString path = folder + "/old.txt";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("old") == 3);
  // Closing writes out the buffered three bytes before the file is moved.
  file.close();
  const FileDescriptor opened(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY));
  DelegateSyncHooks sync(std::make_shared<DelegateState>(), StatusDisplay::none());

  const std::optional<QString> inTrash = sync.moveToTrash(opened.get(), "old.txt", path).path;

  ASSERT_TRUE(inTrash);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(QFileInfo(*inTrash).isFile());
  EXPECT_TRUE(inTrash->startsWith(QString::fromStdString(home.dataHome().string()) + "/Trash/"))
      << inTrash->toStdString();
  // The descriptor is still open, but the name is gone from the folder, so this outcome tests
  // false and carries the text for ENOENT.
  const Trash::Outcome again = sync.moveToTrash(opened.get(), "old.txt", path);
  EXPECT_FALSE(again);
  EXPECT_EQ(again.refusal, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

}  // namespace
}  // namespace kc
