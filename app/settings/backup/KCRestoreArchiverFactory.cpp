/*
 * Maps a setting type to a new restore archiver through one shared table, and prepares its context
 * where the caller supplies a browser type, a mailer type or a whole context. The caller owns the
 * result and still has to set the item folder.
 */
#include "backup/KCRestoreArchiverFactory.h"

#include "backup/KCBrowserRestoreArchiver.h"
#include "backup/KCClassTable.h"
#include "backup/KCMailerRestoreArchiver.h"
#include "backup/KCiTunesRestoreArchiver.h"

namespace kc {
namespace {

const KCClassTable<KCRestoreArchiver>& classTable() {
  using Table = KCClassTable<KCRestoreArchiver>;
  // The two lists meet in the class name: type 5 gives "KCMailerRestoreArchiver", and that name
  // gives the class to make. A name spelled differently in one list would break the link. A local
  // static is initialised once, even with several threads.
  static const Table table(
      {
          {KCSettingTypeBrowser, QStringLiteral("KCBrowserRestoreArchiver")},
          {KCSettingTypeMail, QStringLiteral("KCMailerRestoreArchiver")},
          {KCSettingTypeiTunes, QStringLiteral("KCiTunesRestoreArchiver")},
      },
      {
          Table::entry<KCBrowserRestoreArchiver>("KCBrowserRestoreArchiver"),
          Table::entry<KCMailerRestoreArchiver>("KCMailerRestoreArchiver"),
          Table::entry<KCiTunesRestoreArchiver>("KCiTunesRestoreArchiver"),
      });
  return table;
}

}  // namespace

std::unique_ptr<KCRestoreArchiver> KCRestoreArchiverFactory::archiverForSettingType(KCSettingType type) {
  return classTable().make(type);
}

std::unique_ptr<KCRestoreArchiver> KCRestoreArchiverFactory::browserArchiverForBrowserTypes(int browserType) {
  std::unique_ptr<KCRestoreArchiver> archiver = archiverForSettingType(KCSettingTypeBrowser);
  // Needs no null check, because the table holds the browser type; removing that entry would make
  // this a null access.
  archiver->context().setBrowserType(browserType);
  return archiver;
}

std::unique_ptr<KCRestoreArchiver> KCRestoreArchiverFactory::mailerArchiverForMailerTypes(int mailerType) {
  std::unique_ptr<KCRestoreArchiver> archiver = archiverForSettingType(KCSettingTypeMail);
  archiver->context().setMailerType(mailerType);
  return archiver;
}

std::unique_ptr<KCRestoreArchiver> KCRestoreArchiverFactory::archiverWithContext(const KCContext& context) {
  std::unique_ptr<KCRestoreArchiver> archiver = archiverForSettingType(context.settingType());
  // Replaces the context the constructor prepared, setting type included; the type stays right
  // because the archiver was chosen by it.
  if (archiver) archiver->setContext(context);
  return archiver;
}

}  // namespace kc
