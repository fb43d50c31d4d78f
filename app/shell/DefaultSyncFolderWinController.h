// The default sync folder dialog: the local folders the folder sync really uses for its fixed
// roots (SyncRoots' fixedRootLocalFolder), in the order of its seven fields (Sync, Desktop,
// Documents, Pictures, CameraUpload, Music, Movies): the desktop's user folders wherever they were
// moved or however they are named, and "Sync" and "CameraUpload" in the home folder. A folder the
// desktop has turned off is synchronised nowhere: its field is empty. It only shows them; OK ends
// it with 0. The view (DefaultSyncFolderDialog) installs itself as the session.
//
// Thread safety: main thread only.
#pragma once

#include <QList>
#include <QString>

#include "DialogController.h"

namespace kc {

struct DefaultSyncFolderField {
  QString name;  // the cloud root's display name
  QString path;  // the local folder; empty when none is synchronised
  bool operator==(const DefaultSyncFolderField&) const = default;
};

class DefaultSyncFolderWinController : public DialogController {
 public:
  static constexpr int kFieldCount = 7;

  // Fills the seven fields from the folders as they are now.
  void awakeFromNib();
  const QList<DefaultSyncFolderField>& fields() const { return fields_; }

  // Fills the fields again and shows the dialog until OK.
  int showDialog();
  void okButtonAction() { finish(0); }

 private:
  QList<DefaultSyncFolderField> fields_;
};

}  // namespace kc
