/*
 * Runs one modal QFileDialog per request and turns its outcome into paths. The three choices share
 * runDialog and differ in their keys, file mode and handling of a cancel: the download passes
 * nullopt on, the uploads fold it into an empty list. The dialog lives only inside runDialog, so
 * nothing carries over between calls.
 */
#include "TransferPickers.h"

#include <QFileDialog>

#include "Bundle.h"

namespace kc {
namespace {

QString text(const char* key) { return Bundle::mainBundle().localizedString(QLatin1String(key)); }

// One modal file dialog; its selection when accepted, else nothing.
std::optional<QStringList> runDialog(const char* titleKey, const char* promptKey,
                                     QFileDialog::FileMode mode) {
  QFileDialog dialog(nullptr, text(titleKey));
  dialog.setFileMode(mode);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Qt applies ShowDirsOnly only in Directory mode, hence the test on the mode.
  if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setLabelText(QFileDialog::Accept, text(promptKey));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles();
}

class FileDialogPickers : public TransferPickers {
 public:
  std::optional<QString> chooseDownloadFolder() override {
    const std::optional<QStringList> chosen =
        runDialog("downloadDialogTitle", "downloadDialogPrompt", QFileDialog::Directory);
    if (!chosen) return std::nullopt;
    // value(0) yields an empty string for an empty selection, where indexing would be out of
    // range.
    return chosen->value(0);
  }
  QStringList chooseUploadFiles() override {
    return runDialog("uploadDialogTitle", "uploadDialogPrompt", QFileDialog::ExistingFiles)
        .value_or(QStringList{});
  }
  QStringList chooseUploadFolder() override {
    return runDialog("uploadDialogTitle", "uploadDialogPrompt", QFileDialog::Directory)
        .value_or(QStringList{});
  }
};

}  // namespace

std::shared_ptr<TransferPickers> TransferPickers::fileDialogs() {
  return std::make_shared<FileDialogPickers>();
}

}  // namespace kc
