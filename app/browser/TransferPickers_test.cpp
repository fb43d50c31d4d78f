// The file dialogs behind the transfer commands on the offscreen platform: each one's title, accept
// button and kind of choice, and the answer of a dialog that was not accepted.
#include "TransferPickers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "Bundle.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

struct SeenDialog {
  QString title;
  QString acceptLabel;
  QFileDialog::FileMode mode = QFileDialog::AnyFile;
};

// Runs `choose` and, once its dialog is up, notes what it shows and cancels it.
template <typename Choose>
SeenDialog cancelDialogOf(Choose choose) {
  SeenDialog seen;
  QTimer::singleShot(0, [&seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    seen = {dialog->windowTitle(), dialog->labelText(QFileDialog::Accept), dialog->fileMode()};
    dialog->reject();
  });
  choose();
  return seen;
}

TEST(TransferPickersTest, EachDialogIsTitledAndCancelsToNothing) {
  testing::offscreenApplication();
  const std::shared_ptr<TransferPickers> pickers = TransferPickers::fileDialogs();
  std::optional<QString> folder = QString("unchanged");
  QStringList files{"unchanged"};
  QStringList uploadFolder{"unchanged"};

  const SeenDialog download = cancelDialogOf([&] { folder = pickers->chooseDownloadFolder(); });
  const SeenDialog uploadFiles = cancelDialogOf([&] { files = pickers->chooseUploadFiles(); });
  const SeenDialog uploadOne = cancelDialogOf([&] { uploadFolder = pickers->chooseUploadFolder(); });

  const Bundle& bundle = Bundle::mainBundle();
  EXPECT_EQ(download.title, bundle.localizedString("downloadDialogTitle"));
  EXPECT_EQ(download.acceptLabel, bundle.localizedString("downloadDialogPrompt"));
  EXPECT_EQ(download.mode, QFileDialog::Directory);
  EXPECT_EQ(uploadFiles.title, bundle.localizedString("uploadDialogTitle"));
  EXPECT_EQ(uploadFiles.acceptLabel, bundle.localizedString("uploadDialogPrompt"));
  EXPECT_EQ(uploadFiles.mode, QFileDialog::ExistingFiles);
  EXPECT_EQ(uploadOne.title, bundle.localizedString("uploadDialogTitle"));
  EXPECT_EQ(uploadOne.mode, QFileDialog::Directory);
  EXPECT_EQ(folder, std::nullopt);
  EXPECT_TRUE(files.isEmpty());
  EXPECT_TRUE(uploadFolder.isEmpty());
  Bundle::resetMainBundle();
}

}  // namespace
}  // namespace kc
