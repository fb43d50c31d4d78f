#include "DefaultSyncFolderWinController.h"

#include <iterator>

#include "Properties.h"
#include "SyncRoots.h"

namespace kc {

static_assert(std::size(kFixedSyncRoots) == DefaultSyncFolderWinController::kFieldCount);

void DefaultSyncFolderWinController::awakeFromNib() {
  const Properties& properties = Properties::sharedInstance();
  fields_.clear();
  // The dialog's fields come in the order of the sync's table.
  for (const FixedSyncRoot& fixed : kFixedSyncRoots)
    fields_.append({(properties.*fixed.displayName)().value_or(QString()),
                    fixedRootLocalFolder(fixed).value_or(QString())});
}

int DefaultSyncFolderWinController::showDialog() {
  awakeFromNib();
  return runSession();
}

}  // namespace kc
