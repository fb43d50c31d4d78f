// Transfer pickers that answer from a script instead of showing a dialog, and count the times
// they were asked: the test sets the next answer of each before it presses the button.
//
// Thread safety: main thread only.
#pragma once

#include "TransferPickers.h"

namespace kc::testing {

class ScriptedTransferPickers : public TransferPickers {
 public:
  std::optional<QString> chooseDownloadFolder() override {
    ++asked;
    return downloadFolder;
  }
  QStringList chooseUploadFiles() override {
    ++asked;
    return uploadFiles;
  }
  QStringList chooseUploadFolder() override {
    ++asked;
    return uploadFolder;
  }

  // The answers; by default every dialog is cancelled.
  std::optional<QString> downloadFolder;
  QStringList uploadFiles;
  QStringList uploadFolder;
  int asked = 0;
};

}  // namespace kc::testing
