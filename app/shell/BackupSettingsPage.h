// The backup page of the preferences window: whether the automatic backup runs ("backupFlag"),
// the backup interval ("backupInterval", stored and shown; the automatic backup keeps its daily
// period), the kinds of settings backed up (the item table), Revert to Defaults, the dates of the
// last automatic and manual backups, and Backup Now (ManualBackupRun.h).
//
// - awakeFromNib(): the check box from backupFlag, the interval field from backupInterval.
// - updateToolbar(): backupList() becomes the Properties backup list (in its order) less the kinds whose base
//   setting is "disable" (BackupKinds.h); rows of other keys stay. A kind whose system service does
//   not answer shows unavailable with the reason; the services are asked here, once per rebuild.
//   Then updateBackupNowButton().
// - pageSelected(): updateBackupDate().
// - Every change is stored at once and synchronised: the check box, an interval whose leading
//   integer is at least 12 (as typed, "24abc" included; 11 or less: "errorDialogTitle" /
//   "backupIntervalInputMessage" / "ok" and the stored value back in the field), a row's check
//   box (its own key, then updateBackupNowButton()).
// - Backup Now is enabled exactly when some kind is allowed by its base setting, available and chosen.
// - A date field shows its date as "yyyy/MM/dd HH:mm:ss" in the local time zone once a backup of
//   that sort has stored one, and keeps what it showed while none is stored.
//
// Thread safety: main thread, but updateBackupDate(), which the backup manager calls from its run's
// thread at the end of every backup: it posts its work to the main queue. Made by make(); the
// posted work holds the page weakly.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

#include "ManualBackupRun.h"
#include "PreferencePage.h"
#include "Properties.h"

namespace kc {

struct DelegateState;

struct BackupItemRow {
  QString name;
  bool checked = false;
  // Why this computer cannot back the kind up (BackupKinds::unavailableReason); such a row shows
  // unchecked, takes no edit and leaves the stored choice as it is.
  QString unavailableReason;
  bool operator==(const BackupItemRow&) const = default;
};

struct BackupSettingsDisplay {
  bool backupOn = false;
  QString interval;
  QList<BackupItemRow> rows;
  bool backupNowEnabled = false;
  // The interface's "--" until a backup of that sort has stored its date.
  QString lastAutoBackupDate = QStringLiteral("--");
  QString lastManualBackupDate = QStringLiteral("--");
  bool operator==(const BackupSettingsDisplay&) const = default;
};

class BackupSettingsPage : public PreferencePage, public std::enable_shared_from_this<BackupSettingsPage> {
 public:
  // `properties` holds the backup list the rows come from.
  static std::shared_ptr<BackupSettingsPage> make(
      std::shared_ptr<DelegateState> state, const Properties& properties = Properties::sharedInstance());

  // PreferencePage.
  void awakeFromNib() override;
  void updateToolbar() override;
  void pageSelected() override;

  void backupCheckButtonAction(bool on);
  void backupIntervalTextFieldAction(const QString& text);
  void revertDefaultButtonAction();
  void backupNowButtonAction() { manualBackup_->backupNowButtonAction(); }
  void updateBackupNowButton();
  // Any thread.
  void updateBackupDate();

  // The item table ("nameColumn": the row's name is its title, the row's key its value).
  int numberOfRows() const { return int(backupList_.size()); }
  void setObjectValue(bool checked, int row);
  const QList<Properties::Item>& backupList() const { return backupList_; }

  const BackupSettingsDisplay& view() const { return view_; }
  // Called after every change; the view reads view() then.
  void setViewUpdate(std::function<void()> update) { update_ = std::move(update); }
  ManualBackupRun& manualBackup() { return *manualBackup_; }

 private:
  struct PassKey {};

 public:
  BackupSettingsPage(PassKey, std::shared_ptr<DelegateState> state, const Properties& properties)
      : properties_(properties), manualBackup_(ManualBackupRun::make(std::move(state))) {}

 private:
  void showBackupDates();
  void reloadRows();
  void changed();

  const Properties properties_;
  const std::shared_ptr<ManualBackupRun> manualBackup_;
  QList<Properties::Item> backupList_;
  QMap<QString, QString> unavailable_;  // kind key to the reason this computer cannot back it up
  BackupSettingsDisplay view_;
  std::function<void()> update_;
};

}  // namespace kc
