/*
 * Checks the exact text of log lines, the lifetime of a capture and the order of batched output.
 * The expected prefixes are computed from __LINE__, so the distance between those expressions and
 * the log calls matters. The batch test reads real stderr output by pointing the descriptor at a
 * temporary file.
 */
#include "AppLog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(AppLogTest, LinesCarryFileLineAndMessageId) {
  AppLog::Capture capture;
  // The four log calls must follow directly, one per line, for the prefixes below to match. Their
  // texts hold "%1" and "%d" to show that percent signs in a finished text are not expanded.
  const int line = __LINE__ + 1;
  KC_LOG("M-00070", "Failed:Server::login[status=%d, id=%s]", 124, qUtf8Printable(QStringLiteral("a%1b")));
  KC_LOG("", "begin cancel");
  KC_LOG(nullptr, "sharedInstance dispatch_once");
  KC_LOG_TEXT("", QStringLiteral("[childPath = /a%d, isDirectory = ") + QChar(u'1') + u']');

  const auto prefix = [](int at) { return "[AppLog_test.cpp:" + QString::number(at) + "] "; };
  EXPECT_EQ(capture.lines(), QStringList({prefix(line) + "[M-00070]Failed:Server::login[status=124, id=a%1b]",
                                          prefix(line + 1) + "[]begin cancel",
                                          prefix(line + 2) + "sharedInstance dispatch_once",
                                          prefix(line + 3) + "[][childPath = /a%d, isDirectory = 1]"}));
}

TEST(AppLogTest, CaptureEndsWithItsScope) {
  {
    AppLog::Capture capture;
    KC_LOG("", "inside");
    EXPECT_TRUE(capture.contains(QStringLiteral("inside")));
  }
  AppLog::Capture later;
  KC_LOG("", "after");
  EXPECT_EQ(later.lines().size(), 1);
  EXPECT_FALSE(later.contains(QStringLiteral("inside")));
}

// Points stderr at a file while it exists.
class StderrToFile {
 public:
  explicit StderrToFile(const QString& path) : saved_(dup(STDERR_FILENO)) {
    // Text buffered earlier must reach the old target before the descriptor changes.
    std::fflush(stderr);
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
    dup2(fileno(file), STDERR_FILENO);
    // The duplicated descriptor keeps the file open after this close.
    std::fclose(file);
  }
  ~StderrToFile() {
    // Flushed before the switch back, so that buffered lines end up in the file.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// Lines gathered by nested batches, more than one write's worth, reach stderr whole and in order,
// as do the lines before and after.
TEST(AppLogTest, ABatchWritesEveryLineInOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("stderr.txt");
  QStringList expected;
  {
    // Its scope ends before the file is read, which flushes and restores stderr.
    StderrToFile redirect(path);
    const int line = __LINE__ + 1;
    KC_LOG("", "before");
    expected << QString("[AppLog_test.cpp:%1] []before").arg(line);
    {
      AppLog::Batch outer;
      for (int i = 0; i < 2000; ++i) {
        // Ends in every round while the outer batch goes on, so it must not write the gathered
        // lines early.
        AppLog::Batch inner;
        KC_LOG("", "[childPath = /home/u/Sync/folder/file-%04d.txt, isDirectory = %d]", i, i % 2);
        expected << QString("[AppLog_test.cpp:%1] []").arg(__LINE__ - 1) +
                        QString::asprintf("[childPath = /home/u/Sync/folder/file-%04d.txt, isDirectory = %d]",
                                          i, i % 2);
      }
    }
    KC_LOG(nullptr, "after");
    expected << QString("[AppLog_test.cpp:%1] after").arg(__LINE__ - 1);
  }
  QFile written(path);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // Guards the test's premise: 2000 lines of some 88 bytes make about 176,000 bytes, well above
  // the 65,536 at which a batch writes before it ends.
  EXPECT_GT(expected.join('\n').size(), AppLog::Batch::kBatchBytes);
  EXPECT_EQ(QString::fromUtf8(written.readAll()), expected.join('\n') + '\n');
}

}  // namespace
}  // namespace kc
