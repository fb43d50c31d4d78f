#include "Alerts.h"

#include <gtest/gtest.h>

#include "AppLog.h"
#include "ProcessExit.h"
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(AlertsTest, ScriptedAlertsRecordKeysAndAnswerInOrder) {
  auto alerts = ScriptedAlerts::install();
  alerts->answerNext(Alerts::kAlternateButton);

  EXPECT_EQ(Alerts::show("errorDialogTitle", "useOtherErrorMessage", "closeButtonMessageText",
                         "useWebToolMessageText"),
            Alerts::kAlternateButton);
  EXPECT_EQ(Alerts::show("errorDialogTitle", "fatalErrorMessage", "ok"), Alerts::kDefaultButton);

  const std::vector<AlertRequest> shown = alerts->shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].messageKey, "useOtherErrorMessage");
  EXPECT_EQ(shown[0].alternateButtonKey, "useWebToolMessageText");
  EXPECT_EQ(shown[1].defaultButtonKey, "ok");
  EXPECT_TRUE(shown[1].alternateButtonKey.isEmpty());
  alerts->uninstall();
}

TEST(AlertsTest, WithoutAnImplementationAlertsAreLoggedAndAnswerDefault) {
  Alerts::setCurrent(nullptr);
  AppLog::Capture capture;
  EXPECT_EQ(Alerts::show("errorDialogTitle", "offlineErrorMessage", "ok"), Alerts::kDefaultButton);
  EXPECT_TRUE(capture.contains(QStringLiteral("errorDialogTitle/offlineErrorMessage")));
}

TEST(ProcessExitTest, HookReceivesTheStatusInsteadOfEndingTheProcess) {
  int status = 0;
  ProcessExit::setHook([&status](int code) { status = code; });
  ProcessExit::exitProcess(-1);
  ProcessExit::setHook({});
  EXPECT_EQ(status, -1);
}

}  // namespace
}  // namespace kc
