#include "TransferFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/LocalFiles.h"

namespace kc {
namespace {

// A download that cannot be flushed to the disk is not put in place, and the old file stays where
// it was. (A file the disk failed to write back fails the same flush; a FIFO, which has nothing to
// flush, makes it fail without a failing disk.)
TEST(TransferFilesTest, ADownloadThatCannotBeFlushedIsNotPutInPlace) {
  const kc::testing::TempDir dir;
  const QString local = QString::fromStdString(dir.str()) + "/file";
  const QString downloaded = TransferFiles::besideTarget(local, ".part");
  testing::writeFile(local, "old bytes");
  ASSERT_EQ(mkfifo(QFile::encodeName(downloaded).constData(), 0600), 0);

  const std::optional<QString> failure = TransferFiles::replaceLocalFile(downloaded, local);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->startsWith("the disk did not take the download")) << qPrintable(*failure);
  EXPECT_EQ(testing::readFile(local), "old bytes");
  EXPECT_TRUE(QFileInfo(downloaded).exists());
}

}  // namespace
}  // namespace kc
