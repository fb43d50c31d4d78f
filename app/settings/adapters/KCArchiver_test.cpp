#include "adapters/KCArchiver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TestEnvironment.h"
#include "zip/ZipArchive.h"

namespace kc::KCArchiver {
namespace {

TEST(KCArchiver, CountsTheEntriesOfTheOpenArchive) {
  kc::testing::TempDir dir;
  const QDir folder(QString::fromStdString(dir.str()));
  QFile source(folder.filePath("a.txt"));
  ASSERT_TRUE(source.open(QIODevice::WriteOnly));
  source.write("content");
  source.close();

  ZipArchive archive;
  EXPECT_EQ(UnzipCountOfFiles(archive), 0u);
  ASSERT_TRUE(archive.CreateZipFile2(folder.filePath("three.zip")));
  for (const char* name : {"a.txt", "sub/b.txt", "sub/c.txt"})
    ASSERT_TRUE(archive.addFileToZip(source.fileName(), name));
  ASSERT_TRUE(archive.CloseZipFile2());

  ASSERT_TRUE(archive.UnzipOpenFile(folder.filePath("three.zip")));
  EXPECT_EQ(UnzipCountOfFiles(archive), 3u);
  ASSERT_TRUE(archive.UnzipCloseFile());
  EXPECT_EQ(UnzipCountOfFiles(archive), 0u);
}

}  // namespace
}  // namespace kc::KCArchiver
