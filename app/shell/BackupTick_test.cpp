// The backup tick's claim under the backup manager's lock, against the real backup manager (told
// that a cleanup runs, so that the backup it starts ends at once), with a clock of the test's.
#include "BackupTick.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "testsupport/TimerRig.h"

namespace kc {
namespace {

using testing::TimerRig;

enum class Held { None, Backup, Import, Restore };

TEST(BackupTickTest, ABackupIsClaimedAndStartedOnlyWhenDueAndNothingElseHoldsTheFlags) {
  constexpr qint64 kDay = 86'400;
  const struct {
    const char* name;
    std::optional<qint64> lastBackupSecondsAgo;
    Held held;
    bool backupFlag;
    bool starts;
    bool logsIn;
  } cases[] = {
      {"never backed up", std::nullopt, Held::None, true, true, false},
      {"24 hours ago", kDay, Held::None, true, false, false},
      {"just over 24 hours ago", kDay + 1, Held::None, true, true, true},
      {"automatic backups off", std::nullopt, Held::None, false, false, false},
      {"a backup runs", std::nullopt, Held::Backup, true, false, false},
      {"an import runs", kDay + 1, Held::Import, true, false, false},
      {"a restore runs", kDay + 1, Held::Restore, true, false, false},
  };
  for (const auto& [name, lastBackupSecondsAgo, held, backupFlag, starts, logsIn] : cases) {
    SCOPED_TRACE(name);
    TimerRig rig;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(backupFlag, "backupFlag");
    defaults.setObject(QStringLiteral("48"), "backupInterval");  // read by nobody here
    std::optional<QDateTime> lastBackupDate;
    if (lastBackupSecondsAgo) {
      lastBackupDate = rig.clock.now().addSecs(-*lastBackupSecondsAgo);
      defaults.setObject(*lastBackupDate, "lastBackupDate");
    }
    BackupManager& backup = BackupManager::sharedInstance();
    {
      std::lock_guard lock(backup.backupLock());
      backup.setInBackupFlag(held == Held::Backup);
      backup.setInImportFlag(held == Held::Import);
      backup.setInRestoreFlag(held == Held::Restore);
    }

    rig.timers->backupTick().run();

    EXPECT_EQ(rig.backups->claimHeld, starts ? QList<bool>{true} : QList<bool>{});
    EXPECT_EQ(rig.requests("login"), logsIn ? 1u : 0u);
    EXPECT_EQ(defaults.dateForKey("lastBackupDate"),
              starts ? rig.clock.now() : lastBackupDate.value_or(QDateTime()));
    std::lock_guard lock(backup.backupLock());
    EXPECT_EQ(backup.inBackupFlag(), held == Held::Backup);  // a started backup gave its claim back
    EXPECT_EQ(backup.inImportFlag(), held == Held::Import);
    EXPECT_EQ(backup.inRestoreFlag(), held == Held::Restore);
  }
}

}  // namespace
}  // namespace kc
