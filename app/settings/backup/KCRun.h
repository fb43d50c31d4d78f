// One settings backup, restore or import run: what its starter decided (the time stamp, automatic
// or manual, the settings base path, the device folder, the iTunes item already in the cloud),
// what the run learns on the way (the iTunes item it staged), and whether it was stopped.
//
// Whoever starts a run makes its value (the backup manager, the restore and import entry points,
// tests) and hands it to the controller, which hands it to every worker it starts; nothing of one
// run reaches the next. The local settings tree of a run:
//
//   {base path}/{device id}/import/{type folder key}/{item folder name}/   one per item
//   {base path}/{device id}/restore/{run folder name}/                     one per backup run
//
// The run folder name is the process date as 14 digits in Japan time, "_", and "a" for an
// automatic run or "m" for a manual one; an item folder name adds "_{attributes}_{app name}_{app
// version}" (parsed back by KCContext).
//
// Thread safety: the settings are fixed at construction and may be read from any thread; the
// abort flag is atomic and the staged iTunes path is guarded by `mutex_`.
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <mutex>

namespace kc {

class KCContext;

class KCRun {
 public:
  struct Settings {
    // The run's time stamp; every folder the run makes carries it.
    QDateTime processDate = QDateTime::currentDateTimeUtc();
    bool autoFlag = false;
    QString deviceID = QStringLiteral("MYDEVICE");
    // Null: KCManager::defaultBasePath().
    QString basePath = QString();
    // The cloud path of the newest iTunes item, which the iTunes backup merges against.
    QString importiTunesPath = QString();
  };

  // A manual run stamped now, on the default base path, device "MYDEVICE".
  KCRun();
  explicit KCRun(Settings settings);
  KCRun(const KCRun&) = delete;
  KCRun& operator=(const KCRun&) = delete;

  const QDateTime& processDate() const { return settings_.processDate; }
  bool autoFlag() const { return settings_.autoFlag; }
  const QString& deviceID() const { return settings_.deviceID; }
  const QString& basePath() const { return settings_.basePath; }
  const QString& importiTunesPath() const { return settings_.importiTunesPath; }

  // The local item folder of the iTunes item the run staged; "" until the iTunes backup set it.
  QString exportiTunesPath() const;
  void setExportiTunesPath(const QString& path);

  // Set by stop() of the run's controller or of one of its workers; never cleared.
  bool aborted() const { return aborted_; }
  void abort() { aborted_ = true; }

  // The run folder name.
  QString folderName() const;
  // {base}/{device}/import/{folder key}/{item folder name} of a backup-side context; null for a
  // context without a valid setting type.
  QString importPathWithContext(const KCContext& context) const;
  // {base}/{device}/import/{folder key}/{parsed name} of a restore-side context; "" without a
  // type, without a parsed name, or for a type without a folder key.
  QString importBasePath(const KCContext& context) const;
  // {base}/{device}/restore/{run folder name}.
  QString restorePath() const;

 private:
  QString devicePath(const QStringList& components) const;

  Settings settings_;
  std::atomic<bool> aborted_ = false;
  mutable std::mutex mutex_;
  QString exportiTunesPath_;  // guarded by mutex_
};

}  // namespace kc
