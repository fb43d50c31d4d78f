// What the user chooses for a transfer of a cloud file window: the local folder a download goes
// to, and the local files or the one local folder an upload sends (a file dialog cannot choose
// files and folders at once, so the Upload button offers both). The program uses the file
// dialogs; tests hand the window scripted choices.
//
// Thread safety: main thread only (the dialogs are modal).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kc {

class TransferPickers {
 public:
  virtual ~TransferPickers() = default;
  // nullopt: the dialog was not accepted; an empty string: it gave no folder.
  virtual std::optional<QString> chooseDownloadFolder() = 0;
  // Empty when not accepted. Files: several; Folder: one.
  virtual QStringList chooseUploadFiles() = 0;
  virtual QStringList chooseUploadFolder() = 0;
  // QFileDialog: folders only titled "downloadDialogTitle" with "downloadDialogPrompt" on its accept
  // button (QFileDialog::setLabelText(Accept)); files (ExistingFiles) and one folder (Directory)
  // titled "uploadDialogTitle" with "uploadDialogPrompt".
  static std::shared_ptr<TransferPickers> fileDialogs();
};

}  // namespace kc
