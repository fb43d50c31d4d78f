#include "DefaultSyncFolderWinController.h"

#include <optional>

#include "Paths.h"
#include "Properties.h"

namespace kc {
namespace {

struct Field {
  Paths::UserFolder folder;
  std::optional<QString> (Properties::*displayName)() const;
};

// In the order of the dialog's fields.
const Field kFields[DefaultSyncFolderWinController::kFieldCount] = {
    {Paths::UserFolder::Sync, &Properties::syncFolderDisplayName},
    {Paths::UserFolder::Desktop, &Properties::desktopFolderDisplayName},
    {Paths::UserFolder::Documents, &Properties::documentsFolderDisplayName},
    {Paths::UserFolder::Pictures, &Properties::photosFolderDisplayName},
    {Paths::UserFolder::CameraUpload, &Properties::cameraUploadFolderDisplayName},
    {Paths::UserFolder::Music, &Properties::musicFolderDisplayName},
    {Paths::UserFolder::Movies, &Properties::moviesFolderDisplayName},
};

}  // namespace

void DefaultSyncFolderWinController::awakeFromNib() {
  const Properties& properties = Properties::sharedInstance();
  fields_.clear();
  for (const Field& field : kFields)
    fields_.append({(properties.*field.displayName)().value_or(QString()), Paths::userFolder(field.folder)});
}

int DefaultSyncFolderWinController::showDialog() {
  awakeFromNib();
  return runSession();
}

}  // namespace kc
