// The login dialog's widgets on the offscreen platform, run modally as the application runs
// them: the fields follow the controller (texts, editability, focus), typing and the buttons
// reach it, and the close box is its cancel.
#include "LoginDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "InitImportGuideDialog.h"
#include "InitRestoreConfirmDialog.h"
#include "QtTestPrinters.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/ShellTestCloud.h"

namespace kc {
namespace {

using testing::ShellTestCloud;

// Runs `steps` from the dialog's own modal loop.
template <typename Steps>
void whileShown(Steps steps) {
  // The timer fires only once an event loop runs, so this is called before the blocking
  // showDialog(). The steps may capture the test's locals by reference, because showDialog()
  // returns only after them.
  QTimer::singleShot(0, steps);
}

// The order of the members matters: the application exists before any widget, and the dialog is
// declared after the controller it refers to. Destruction runs in reverse, so the dialog can still
// detach itself from a living controller.
class LoginDialogTest : public ::testing::Test {
 protected:
  QApplication& app_ = testing::offscreenApplication();  // before any widget
  ShellTestCloud cloud_{2};
  int terminations_ = 0;
  bool quitConfirmed_ = false;
  // Stands in for the application's quit: counts the requests and answers with quitConfirmed_,
  // which a test may change while the dialog is open.
  LoginWinController controller_{[this] {
    ++terminations_;
    return quitConfirmed_;
  }};
  LoginDialog dialog_{controller_};
};

// Logs in twice in one modal run, first with a wrong password and then with the right one. The
// flags are recorded inside the loop and checked after it, when the dialog has closed.
TEST_F(LoginDialogTest, AStoredIDIsShownFixedAndTheTypedPasswordLogsIn) {
  bool shownFixed = false, passwordFocused = false, hidden = false, idFocusedAfterRefusal = false;
  whileShown([&] {
    shownFixed = dialog_.loginIDField()->text() == "kcuser" && dialog_.loginIDField()->isReadOnly();
    passwordFocused = dialog_.focusWidget() == dialog_.passwordField();
    hidden = dialog_.passwordField()->echoMode() == QLineEdit::Password;
    // Key events raise textEdited, which is how the text reaches the controller; setText() would
    // change the field alone.
    QTest::keyClicks(dialog_.passwordField(), "wrong");
    dialog_.loginButton()->click();
    // A refused login asks for the focus in the ID field even when that field is read-only, as it
    // is here.
    idFocusedAfterRefusal = dialog_.focusWidget() == dialog_.loginIDField();
    // clear() does not raise textEdited, so the controller keeps "wrong" until the first key typed
    // next replaces it with the field's whole text.
    dialog_.passwordField()->clear();
    QTest::keyClicks(dialog_.passwordField(), ShellTestCloud::kPassword);
    dialog_.savePasswordBox()->setChecked(false);
    dialog_.loginButton()->click();
  });

  EXPECT_EQ(controller_.showDialog("kcuser"), 1);
  EXPECT_TRUE(shownFixed);
  EXPECT_TRUE(passwordFocused);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(idFocusedAfterRefusal);
  EXPECT_FALSE(dialog_.isVisible());
  // The single alert belongs to the first attempt; the successful second one adds none.
  ASSERT_EQ(cloud_.alerts().shown().size(), 1u);
  EXPECT_EQ(cloud_.alerts().shown()[0].messageKey, "loginFailMessage");
  EXPECT_FALSE(controller_.view().savePassword);
  EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey("password").isValid());
}

// Starts with no known ID, lets the first login fail as a changed ID and then logs in with the
// fields typed again.
TEST_F(LoginDialogTest, AnUnknownIDIsTypedAndAChangedIDEmptiesTheFields) {
  bool editableAndFocused = false, emptiedAfterChange = false;
  whileShown([&] {
    editableAndFocused =
        !dialog_.loginIDField()->isReadOnly() && dialog_.focusWidget() == dialog_.loginIDField();
    QTest::keyClicks(dialog_.loginIDField(), ShellTestCloud::kLoginID);
    QTest::keyClicks(dialog_.passwordField(), ShellTestCloud::kPassword);
    // Status 128 is the one the controller takes as a changed login ID. It applies to the next
    // login only, so the Return key below succeeds.
    cloud_.account().FailNext("login", fakecloud::AccountFault::Status(128));
    dialog_.loginButton()->click();
    // The controller emptied its own texts, and its update callback has already brought that to
    // the widgets when click() returns.
    emptiedAfterChange = dialog_.loginIDField()->text().isEmpty() &&
                         dialog_.passwordField()->text().isEmpty() && !dialog_.loginIDField()->isReadOnly();
    QTest::keyClicks(dialog_.loginIDField(), ShellTestCloud::kLoginID);
    QTest::keyClicks(dialog_.passwordField(), ShellTestCloud::kPassword);
    QTest::keyClick(dialog_.passwordField(), Qt::Key_Return);  // the login button is the default
  });

  EXPECT_EQ(controller_.showDialog(""), 1);
  EXPECT_TRUE(editableAndFocused);
  EXPECT_TRUE(emptiedAfterChange);
  // A successful login fixes the ID, and the refresh before the dialog ends makes the field
  // read-only.
  EXPECT_TRUE(dialog_.loginIDField()->isReadOnly());
  EXPECT_EQ(ShellTestCloud::storedSecret("loginID"), ShellTestCloud::kLoginID);
}

// Declines the quit from the close box first, then confirms it from the cancel button;
// showDialog() returns 0 only after the second.
TEST_F(LoginDialogTest, TheCloseBoxAndCancelAskToQuit) {
  bool openAfterRefusedQuit = false;
  whileShown([&] {
    // close() ends in reject(), which asks the controller. As the quit is declined, the dialog
    // must still be visible on the next line.
    dialog_.close();
    openAfterRefusedQuit = dialog_.isVisible();
    quitConfirmed_ = true;
    dialog_.cancelButton()->click();
  });

  EXPECT_EQ(controller_.showDialog(""), 0);
  EXPECT_TRUE(openAfterRefusedQuit);
  EXPECT_EQ(terminations_, 2);
  EXPECT_FALSE(dialog_.isVisible());
}

// The two dialogs differ in what their close box means: for the restore offer it answers 0 like
// cancel, for the import guide 1 like OK. The same objects are shown repeatedly, so each row also
// proves that a dialog can be shown again after it ended.
TEST_F(LoginDialogTest, TheFirstRunDialogsAnswerWithTheirButtonsAndCloseBoxes) {
  InitRestoreConfirmWinController restoreOffer;
  InitRestoreConfirmDialog restoreDialog(restoreOffer);
  InitImportGuideWinController importGuide;
  InitImportGuideDialog importDialog(importGuide);
  const struct {
    std::function<void()> press;
    std::function<int()> show;
    int code;
  } cases[] = {
      {[&] { restoreDialog.okButton()->click(); }, [&] { return restoreOffer.showDialog(); }, 1},
      {[&] { restoreDialog.cancelButton()->click(); }, [&] { return restoreOffer.showDialog(); }, 0},
      {[&] { restoreDialog.close(); }, [&] { return restoreOffer.showDialog(); }, 0},
      {[&] { importDialog.okButton()->click(); }, [&] { return importGuide.showDialog(); }, 1},
      {[&] { importDialog.close(); }, [&] { return importGuide.showDialog(); }, 1},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Queued before show(), which blocks until the press has ended the dialog.
    whileShown(cases[i].press);
    EXPECT_EQ(cases[i].show(), cases[i].code);
    EXPECT_FALSE(restoreDialog.isVisible());
    EXPECT_FALSE(importDialog.isVisible());
  }
}

}  // namespace
}  // namespace kc
