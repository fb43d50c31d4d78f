// The restore of one settings item that was stored as an application's whole data folder:
// setting types 1 (a browser), 5 (a mail program) and 12 (iTunes).
//
// restore() puts the item folder's "backup.zip" (basePath) back into targetPath: the live folder
// there is set aside first (KCSetAsideFolder.h), the archive is unpacked, and then the set-aside
// copy is deleted on success or put back on any failure, so the application's earlier data is
// never lost. The browser and mailer subclasses choose the folder and quit the application
// before anything is moved; the iTunes subclass replaces the whole restore.
//
// Outcome: nothing on success, with the context marked succeeded; else the first error. Any failure marks the
// context failed with the error text "（リストア） " (its last character an ordinary blank, before the reason
// where a subclass names one), after the delegate has heard the reason where there is one: 4 no item folder
// or no target folder, 5 the application did not quit, a file-system error when the folder could not be set
// aside, and the unpacking's own errors (KCZipArchiver.h: 2 no backup.zip, 5 a damaged archive, 6 stopped).
//
// Thread safety: as KCZipArchiver: restore() on one thread, stop() from any; stop() during the
// unpacking fails the item and puts the earlier folder back.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "backup/KCContext.h"
#include "backup/KCZipArchiver.h"

namespace kc {

// The error text of a failed item's context.
inline constexpr const char* kKCRestoreArchiverErrorText = "（リストア） ";

class KCRestoreArchiver : public KCZipArchiver {
 public:
  // The context has no setting type; each subclass sets its own.
  KCRestoreArchiver() = default;

  KCContext& context() { return context_; }
  const KCContext& context() const { return context_; }
  void setContext(const KCContext& context) { context_ = context; }
  // The item folder: holds backup.zip (for iTunes the folders "iTunes" and "Backup").
  const QString& basePath() const { return basePath_; }
  void setBasePath(const QString& path) { basePath_ = path; }

  // Restores the item on the calling thread; nothing on success, else the first error reported.
  virtual std::optional<Error> restore();
  // The same on the global queue; returns at once. The object must outlive the restore.
  void startRestore();

 protected:
  // Quits the application through `quit`, which returns once it has exited (or false when it
  // could not be ended; the folder is then left alone), then restores into `targetPath`.
  std::optional<Error> restoreApplication(const QString& targetPath, const std::function<bool()>& quit);
  // Marks the context failed with the error text, followed by the reason when one is given.
  void failContext(const QString& reason = {});

 private:
  KCContext context_;
  QString basePath_;
};

}  // namespace kc
