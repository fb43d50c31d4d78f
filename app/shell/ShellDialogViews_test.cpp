// The dialogs' windows on the offscreen platform: each becomes its controller's session, and the
// terms dialog shows the fetched text, agrees through its button and counts its close box as the
// disagree button.
#include "ShellDialogViews.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "AgreementDialog.h"
#include "AppDelegate.h"
#include "InitImportGuideWinController.h"
#include "InitRestoreConfirmWinController.h"
#include "LoginWinController.h"
#include "QtTestPrinters.h"
#include "ShellFeatures.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

TEST(ShellDialogViewsTest, EachDialogBecomesItsControllersSession) {
  testing::offscreenApplication();
  AppDelegate delegate(ShellFeatures::none(), false);
  {
    ShellDialogViews views(delegate);
    EXPECT_TRUE(dynamic_cast<AgreementDialog*>(delegate.agreementWinController().session()));
    EXPECT_TRUE(delegate.loginWinController().session());
    EXPECT_TRUE(delegate.initRestoreConfirmWinController().session());
    EXPECT_TRUE(delegate.initImportGuideWinController().session());
  }
  EXPECT_FALSE(delegate.agreementWinController().session());
  EXPECT_FALSE(delegate.loginWinController().session());
}

class AgreementDialogTest : public ::testing::Test {
 protected:
  // Runs `action` on the dialog once it is up.
  void whenShown(std::function<void()> action) {
    QTimer::singleShot(0, &dialog_, [this, action] {
      EXPECT_TRUE(dialog_.isVisible());
      EXPECT_EQ(dialog_.textView()->toPlainText(), QString("Kestrum Cloud terms of use.\n"));
      EXPECT_TRUE(dialog_.textView()->isReadOnly());
      action();
    });
  }

  QApplication& app_ = testing::offscreenApplication();
  testing::StorageTestAccount account_;
  testing::ScopedEnv siteURL_{"KESTRUM_INFO_userSiteURL", account_.web().Url()};
  int quits_ = 0;
  AgreementWinController controller_{[this] { return ++quits_ == 2; }};
  AgreementDialog dialog_{controller_};
};

TEST_F(AgreementDialogTest, TheAgreeButtonEndsTheDialog) {
  whenShown([this] { dialog_.agreeButton()->click(); });

  EXPECT_TRUE(controller_.showDialog());
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(quits_, 0);
}

// The close box asks for the quit like the disagree button: cancelled once, then confirmed.
TEST_F(AgreementDialogTest, TheCloseBoxAndTheDisagreeButtonQuit) {
  whenShown([this] {
    dialog_.reject();
    EXPECT_TRUE(dialog_.isVisible());
    dialog_.notAgreeButton()->click();
  });

  EXPECT_FALSE(controller_.showDialog());
  EXPECT_EQ(quits_, 2);
  EXPECT_FALSE(dialog_.isVisible());
}

}  // namespace
}  // namespace kc
