/*
 * Checks the scripted and the logging alerts, the exit hook and placeholder filling. The alert
 * tests change the process-wide implementation, so each one installs the implementation it relies
 * on.
 */
#include "Alerts.h"

#include <gtest/gtest.h>

#include "AppLog.h"
#include "ProcessExit.h"
#include "QtTestPrinters.h"

namespace kc {
namespace {

TEST(AlertsTest, ScriptedAlertsRecordKeysAndAnswerInOrder) {
  auto alerts = ScriptedAlerts::install();
  // Only one answer is queued for two alerts, so the second one shows the fallback to the default
  // button.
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
  // The logging implementation writes through KC_LOG, so a capture sees the alert's keys.
  AppLog::Capture capture;
  EXPECT_EQ(Alerts::show("errorDialogTitle", "offlineErrorMessage", "ok"), Alerts::kDefaultButton);
  EXPECT_TRUE(capture.contains(QStringLiteral("errorDialogTitle/offlineErrorMessage")));
}

TEST(ProcessExitTest, HookReceivesTheStatusInsteadOfEndingTheProcess) {
  int status = 0;
  ProcessExit::setHook([&status](int code) { status = code; });
  ProcessExit::exitProcess(-1);
  // Removes the hook, which refers to the local status, before that variable goes out of scope.
  ProcessExit::setHook({});
  EXPECT_EQ(status, -1);
}

TEST(FillPlaceholdersTest, ArgumentsAreSubstitutedOnceEach) {
  // The "%10" case needs ten arguments: reading a single digit would give "10 two digits", the
  // first argument followed by a literal zero. The "%1%" and "%" cases cover a percent sign at the
  // very end, where no digit can follow.
  const struct {
    QString text;
    QStringList arguments;
    QString filled;
  } cases[] = {
      {"%1 of %2", {"a", "b"}, "a of b"},
      {"%2 before %1", {"a", "b"}, "b before a"},
      {"%1 and %2", {"%2", "b"}, "%2 and b"},  // an argument's own "%2" is left alone
      {"%1%", {"50"}, "50%"},
      {"%3 missing", {"a"}, "%3 missing"},
      {"%10 two digits", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten two digits"},
      {"no placeholder", {"a"}, "no placeholder"},
      {"%", {}, "%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fillPlaceholders(c.text, c.arguments), c.filled) << c.text.toStdString();
}

}  // namespace
}  // namespace kc
