// Makes the restore archiver of a setting type: 1 KCBrowserRestoreArchiver, 5
// KCMailerRestoreArchiver, 12 KCiTunesRestoreArchiver; null for any other type. The table from
// type to class name is built once per process and the class is found by its name.
//
// Thread safety: callable from any thread.
#pragma once

#include <memory>

#include "backup/KCContext.h"
#include "backup/KCRestoreArchiver.h"
#include "core/KCSettingType.h"

namespace kc {

class KCRestoreArchiverFactory {
 public:
  static std::unique_ptr<KCRestoreArchiver> archiverForSettingType(KCSettingType type);
  // The type-1 archiver with its context's browser type set.
  static std::unique_ptr<KCRestoreArchiver> browserArchiverForBrowserTypes(int browserType);
  // The type-5 archiver with its context's mailer type set.
  static std::unique_ptr<KCRestoreArchiver> mailerArchiverForMailerTypes(int mailerType);
  // The archiver of the context's setting type, working on that context; null for a type
  // without one.
  static std::unique_ptr<KCRestoreArchiver> archiverWithContext(const KCContext& context);
};

}  // namespace kc
