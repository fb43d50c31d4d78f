// The facts told to the account server, and what is logged when the machine identifier cannot
// be read.
#include "Host.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "AppLog.h"

namespace {

// Runs three cases over one path: no file, a file that is blank once trimmed, and a valid
// identifier whose newline is cut off. The last must log nothing.
TEST(HostTest, AnUnreadableMachineIdIsEmptyAndLogged) {
  QTemporaryDir dir;
  struct Case {
    const char* content;  // null: no file
    const char* expected;
    const char* logged;
  };
  for (const Case& c : {Case{nullptr, "", "Failed:IOServiceGetMatchingService"},
                        Case{"\n", "", "Failed:IORegistryEntryCreateCFProperty"},
                        Case{"0123456789abcdef\n", "0123456789abcdef", nullptr}}) {
    const QString path = dir.filePath(QStringLiteral("machine-id"));
    // Each case starts without a file, so the null case really finds none.
    QFile::remove(path);
    if (c.content) {
      // The inner scope closes the file, which flushes the content before serialNumber() opens it.
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.content);
    }
    kc::AppLog::Capture log;
    EXPECT_EQ(kc::Host::serialNumber(path), QString::fromLatin1(c.expected));
    if (c.logged)
      EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << c.logged;
    else
      EXPECT_TRUE(log.lines().isEmpty());
  }
}

TEST(HostTest, TheOsVersionHasThreeNumbers) {
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(kc::Host::osVersion()).hasMatch())
      << kc::Host::osVersion().toStdString();
  // Needs a passwd entry for the user id the test runs under.
  EXPECT_FALSE(kc::Host::userName().isEmpty());
}

}  // namespace
