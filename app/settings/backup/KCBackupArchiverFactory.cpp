/*
 * Turns a setting type into a new backup archiver, owned by the caller, through one lookup table.
 * The two makers for browsers and mailers go through the same lookup and then store the
 * application number in the new archiver's context.
 */
#include "backup/KCBackupArchiverFactory.h"

#include "backup/KCBrowserBackupArchiver.h"
#include "backup/KCClassTable.h"
#include "backup/KCMailerBackupArchiver.h"
#include "backup/KCiTunesBackupArchiver.h"

namespace kc {
namespace {

const KCClassTable<KCBackupArchiver>& classTable() {
  using Table = KCClassTable<KCBackupArchiver>;
  // A function-local static is built by the first caller while other threads wait, so calls from
  // several threads need no lock here. A class name must be spelled alike in both lists, because
  // it joins them.
  static const Table table(
      {
          {KCSettingTypeBrowser, QStringLiteral("KCBrowserBackupArchiver")},
          {KCSettingTypeMail, QStringLiteral("KCMailerBackupArchiver")},
          {KCSettingTypeiTunes, QStringLiteral("KCiTunesBackupArchiver")},
      },
      {
          Table::entry<KCBrowserBackupArchiver>("KCBrowserBackupArchiver"),
          Table::entry<KCMailerBackupArchiver>("KCMailerBackupArchiver"),
          Table::entry<KCiTunesBackupArchiver>("KCiTunesBackupArchiver"),
      });
  return table;
}

}  // namespace

std::unique_ptr<KCBackupArchiver> KCBackupArchiverFactory::archiverForSettingType(KCSettingType type) {
  return classTable().make(type);
}

std::unique_ptr<KCBackupArchiver> KCBackupArchiverFactory::browserArchiverForBrowserTypes(int browserType) {
  std::unique_ptr<KCBackupArchiver> archiver = archiverForSettingType(KCSettingTypeBrowser);
  // Used without a null check, which holds as long as the table keeps its browser row. The number
  // is not tested here: 3, for example, is refused later by backup().
  archiver->context().setBrowserType(browserType);
  return archiver;
}

std::unique_ptr<KCBackupArchiver> KCBackupArchiverFactory::mailerArchiverForMailerTypes(int mailerType) {
  std::unique_ptr<KCBackupArchiver> archiver = archiverForSettingType(KCSettingTypeMail);
  archiver->context().setMailerType(mailerType);
  return archiver;
}

}  // namespace kc
