// The import's three dialogs on the offscreen platform: the confirmation's two answers, the
// browser choice over the browsers installed (its cells, its first choice, its tags to browser
// types, Import disabled with none installed), and the progress window, which nothing closes but
// its run.
#include "ImportDialogViews.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "Bundle.h"
#include "ProgressWindowView.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

class ImportDialogViewsTest : public ::testing::Test {
 protected:
  ~ImportDialogViewsTest() override { Bundle::resetMainBundle(); }
  // Runs `action` once the dialog's loop is up.
  static void whenShown(QDialog& dialog, std::function<void()> action) {
    QTimer::singleShot(0, &dialog, [&dialog, action] {
      EXPECT_TRUE(dialog.isVisible());
      action();
    });
  }

  testing::ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", KC_RESOURCES_DIR};
  QApplication& app_ = testing::offscreenApplication();
};

TEST_F(ImportDialogViewsTest, TheConfirmationAnswersImportOrCancel) {
  ImportConfirmWinController controller;
  ImportConfirmDialog dialog(controller);
  EXPECT_EQ(controller.session(), &dialog);
  EXPECT_EQ(dialog.importButton()->text(), "Import");

  whenShown(dialog, [&] { dialog.importButton()->click(); });
  EXPECT_EQ(controller.showDialog(), 1);
  EXPECT_FALSE(dialog.isVisible());
  whenShown(dialog, [&] { dialog.cancelButton()->click(); });
  EXPECT_EQ(controller.showDialog(), 0);
  whenShown(dialog, [&] { dialog.reject(); });
  EXPECT_EQ(controller.showDialog(), 0);
}

// Each installed set: the cells enabled, the cell chosen first and whether Import is enabled.
TEST_F(ImportDialogViewsTest, TheBrowserChoiceFollowsTheInstalledBrowsers) {
  struct Case {
    const char* name;
    InstalledBrowsers installed;
    int firstTag;
  };
  const Case cases[] = {
      {"all", {true, true, true, true}, 1},
      {"Firefox and Chrome", {false, true, true, false}, 2},
      {"Chrome only", {false, false, true, false}, 3},
      {"Chromium only", {false, false, false, true}, 4},
      {"none", {false, false, false, false}, 1},
  };
  ImportSelectWinController controller;
  ImportSelectDialog dialog(controller);
  EXPECT_EQ(dialog.radioMatrix()->buttons().size(), 4);
  EXPECT_EQ(dialog.radioButton(2)->text(), "Firefox");
  EXPECT_EQ(dialog.radioButton(4)->text(), "Chromium");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    whenShown(dialog, [&] {
      EXPECT_EQ(dialog.radioButton(1)->isEnabled(), c.installed.safari);
      EXPECT_EQ(dialog.radioButton(2)->isEnabled(), c.installed.firefox);
      EXPECT_EQ(dialog.radioButton(3)->isEnabled(), c.installed.chrome);
      EXPECT_EQ(dialog.radioButton(4)->isEnabled(), c.installed.chromium);
      EXPECT_EQ(dialog.radioMatrix()->checkedId(), c.firstTag);
      EXPECT_EQ(dialog.importButton()->isEnabled(), c.installed.any());
      // Import does nothing while it is disabled.
      if (!c.installed.any()) controller.importButtonAction();
      dialog.cancelButton()->click();
    });
    EXPECT_EQ(controller.showDialog(c.installed), 0);
  }
}

// The chosen cell's tag gives the browser type and application: 4 Chromium 2, 3 Chrome 2, 2
// Firefox 1, 1 Safari 0. A cell of a browser not installed cannot be chosen.
TEST_F(ImportDialogViewsTest, TheChosenTagGivesTheBrowserType) {
  struct Case {
    int tag;
    int browserType;
    QString application;
  };
  ImportSelectWinController controller;
  ImportSelectDialog dialog(controller);
  for (const Case& c : {Case{1, 0, ""}, Case{2, 1, ""}, Case{3, 2, "Chrome"}, Case{4, 2, "Chromium"}}) {
    whenShown(dialog, [&] {
      dialog.radioButton(c.tag)->click();
      dialog.importButton()->click();
    });
    EXPECT_EQ(controller.showDialog({true, true, true, true}), 1);
    EXPECT_EQ(controller.selectedTag(), c.tag);
    EXPECT_EQ(controller.browserType(), c.browserType);
    EXPECT_EQ(controller.application(), c.application);
  }
  EXPECT_EQ(ImportSelectWinController::browserTypeForTag(0), 0);

  whenShown(dialog, [&] {
    controller.selectCell(ImportSelectWinController::kSafariTag);
    controller.selectCell(ImportSelectWinController::kChromeTag);
    dialog.importButton()->click();
  });
  EXPECT_EQ(controller.showDialog({false, true, false, false}), 1);
  EXPECT_EQ(controller.browserType(), 1);
  EXPECT_TRUE(dialog.radioButton(2)->isChecked());
}

TEST_F(ImportDialogViewsTest, TheProgressWindowShowsTheTextUntilTheRunTakesItDown) {
  ProgressWinController controller;
  ProgressWindowView view(controller, kImportProgressParts);
  EXPECT_FALSE(view.isVisible());
  controller.prepare({.title = "Importing Settings", .titleText = "ダウンロード中", .busy = true});
  controller.showModalRun([] { ADD_FAILURE() << "the window offers no cancel"; });
  EXPECT_TRUE(view.isVisible());
  EXPECT_TRUE(view.isModal());
  EXPECT_EQ(view.windowTitle(), "Importing Settings");
  EXPECT_EQ(view.titleText()->text(), "ダウンロード中");
  EXPECT_EQ(view.progress()->maximum(), 0);  // busy
  controller.setTitleText("インポート処理中");
  EXPECT_EQ(view.titleText()->text(), "インポート処理中");

  view.reject();  // Escape and the close box
  EXPECT_TRUE(view.isVisible());

  controller.hideModalRun();
  EXPECT_FALSE(view.isVisible());
  EXPECT_FALSE(controller.view().display.busy);
  EXPECT_EQ(view.progress()->maximum(), 100);
}

}  // namespace
}  // namespace kc
