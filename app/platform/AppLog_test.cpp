#include "AppLog.h"

#include <gtest/gtest.h>
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(AppLogTest, LinesCarryFileLineAndMessageId) {
  AppLog::Capture capture;
  const int line = __LINE__ + 1;
  KC_LOG("M-00070", "Failed:Server::login[status=%d, id=%s]", 124, qUtf8Printable(QStringLiteral("a%1b")));
  KC_LOG("", "begin cancel");
  KC_LOG(nullptr, "sharedInstance dispatch_once");

  const auto prefix = [](int at) { return "[AppLog_test.cpp:" + QString::number(at) + "] "; };
  EXPECT_EQ(capture.lines(), QStringList({prefix(line) + "[M-00070]Failed:Server::login[status=124, id=a%1b]",
                                          prefix(line + 1) + "[]begin cancel",
                                          prefix(line + 2) + "sharedInstance dispatch_once"}));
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

}  // namespace
}  // namespace kc
