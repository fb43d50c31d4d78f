// The backup of one settings item that is stored as an application's whole data folder rather
// than as export files: setting types 1 (a browser), 5 (a mail program) and 12 (iTunes). The
// browser and mailer subclasses zip the data folder into "backup.zip" of the item folder; the
// iTunes subclass copies what changed since the last backup in the cloud instead.
//
// backup() fills nothing itself: a subclass sets the context's setting type, attributes and
// information (application name and version) and the folder to pack, then calls this class's
// backup(). On success the context is marked succeeded; on any failure it is marked failed with
// the error text "（バックアップ） " (with its trailing blank), and the delegate has heard the
// reason where there is one (KCZipArchiver.h).
//
// Thread safety: as KCZipArchiver: backup() on one thread, stop() from any.
#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "backup/KCContext.h"
#include "backup/KCRun.h"
#include "backup/KCZipArchiver.h"

namespace kc {

// The error text of a failed item's context.
inline constexpr const char* kKCBackupArchiverErrorText = "（バックアップ） ";

class KCBackupArchiver : public KCZipArchiver {
 public:
  // The context is empty: no setting type, browser or mailer type.
  KCBackupArchiver();

  KCContext& context() { return context_; }
  const KCContext& context() const { return context_; }
  // The run the item belongs to also dates the item's context.
  void setRun(std::shared_ptr<KCRun> run) override;
  // The item folder; empty means the one the run names for the context.
  const QString& basePath() const { return basePath_; }
  void setBasePath(const QString& path) { basePath_ = path; }

  // Backs the item up on the calling thread; nothing on success, else the first error reported.
  virtual std::optional<Error> backup();
  // The same on the global queue; returns at once. The object must outlive the backup.
  void startBackup();

 protected:
  // Marks the context failed with the error text.
  void failContext();
  // Backs up an application's data folder: records the application's name and version (none
  // gives "") in the context and packs `targetPath`. An absent application (`name` empty) is
  // reported as an invalid parameter and nothing is stored.
  std::optional<Error> backupApplication(const QString& name, const std::optional<QString>& version,
                                         const QString& targetPath);

 private:
  KCContext context_;
  QString basePath_;
};

}  // namespace kc
