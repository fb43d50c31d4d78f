// The terms-of-use dialog against the fake service's terms page: what agreeing stores, the
// disagree button going through the quit, and every failed fetch ending the process with a
// failure status before the dialog shows.
#include "AgreementWinController.h"

#include <gtest/gtest.h>

#include "AccountWebServer.h"
#include "QtTestPrinters.h"
#include "UnreachableNetwork.h"
#include "UserDefaults.h"
#include "testsupport/AlertKeys.h"
#include "testsupport/ScriptedModalSession.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

class AgreementWinControllerTest : public ::testing::Test {
 protected:
  AgreementWinControllerTest() {
    account_.web().Handler().UpdateProfile(
        [](fakecloud::AccountProfile& profile) { profile.termsText = "利用規約\nTerms of use.\n"; });
    controller_.setSession(&session_);
  }

  QStringList alerts() { return testing::alertKeys(account_.alerts()); }

  testing::StorageTestAccount account_;
  std::optional<testing::ScopedEnv> siteURL_{std::in_place, "KESTRUM_INFO_userSiteURL", account_.web().Url()};
  testing::ScriptedModalSession session_;
  std::vector<bool> quitAnswers_;
  int quits_ = 0;
  AgreementWinController controller_{[this] { return quitAnswers_.at(quits_++); }};
};

TEST_F(AgreementWinControllerTest, AgreeingShowsTheTermsAndStoresTheAgreement) {
  session_.then([&] {
    EXPECT_EQ(controller_.text(), QString("利用規約\nTerms of use.\n"));
    controller_.agreeButtonAction();
  });

  EXPECT_TRUE(controller_.showDialog());

  EXPECT_EQ(account_.web().CountOf("/kestrumcloud/agreement.txt"), 1u);
  UserDefaults::resetStandardUserDefaults();  // what the next start reads
  EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("agreementFlag"));
  EXPECT_TRUE(account_.exits().empty());
  EXPECT_TRUE(alerts().empty());
}

// Disagreeing asks for the quit; while the quit is cancelled the dialog stays, and once the
// application is ending the dialog gives up without the agreement.
TEST_F(AgreementWinControllerTest, DisagreeingQuitsAndStaysWhenTheQuitIsCancelled) {
  quitAnswers_ = {false, true};
  session_.then([&] { controller_.notAgreeButtonAction(); });
  session_.then([&] { controller_.notAgreeButtonAction(); });

  EXPECT_FALSE(controller_.showDialog());

  EXPECT_EQ(quits_, 2);
  EXPECT_TRUE(session_.scriptDone());
  EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("agreementFlag"));
}

TEST_F(AgreementWinControllerTest, AFailedFetchEndsTheProcessWithAFailureStatus) {
  const struct {
    const char* what;
    std::optional<fakecloud::AccountFault> fault;
    bool unreachable;
  } cases[] = {
      {"connection dropped", fakecloud::AccountFault::Drop(), false},
      {"page not found", fakecloud::AccountFault::Body("Not Found", 404), false},
      {"server error", fakecloud::AccountFault::Body("", 500), false},
      {"network unreachable", std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unreachable) {
      if (!testing::NetworkIsUnreachable()) continue;
      siteURL_.reset();
      siteURL_.emplace("KESTRUM_INFO_userSiteURL", std::string("http://") + testing::kUnreachableAddress);
    } else {
      account_.web().FailNext("/kestrumcloud/agreement.txt", *c.fault);
    }
    const qsizetype alertsBefore = alerts().size();
    const size_t exitsBefore = account_.exits().size();

    EXPECT_FALSE(controller_.showDialog());

    EXPECT_EQ(session_.runs(), 0);
    EXPECT_EQ(alerts().mid(alertsBefore), QStringList{"errorDialogTitle/downloadAgreementFailMessage/ok"});
    EXPECT_EQ(std::vector<int>(account_.exits().begin() + exitsBefore, account_.exits().end()),
              std::vector<int>{AgreementWinController::kFetchFailedExitStatus});
  }
  EXPECT_NE(AgreementWinController::kFetchFailedExitStatus, 0);
}

}  // namespace
}  // namespace kc
