// Running applications on Linux: an application is known by the names of its executables. Its
// instances are this user's processes whose executable (or, failing that, command name) has one
// of those names. A program that keeps a lock in its profiles (the browsers and the mail program)
// is instead known by those locks: a symbolic link naming the process that holds the profile
// ("127.0.0.1:+1234" of Firefox's and Thunderbird's "lock", "host-1234" of Chrome's and Chromium's
// SingletonLock), or a file the process holds a record lock on (Firefox's and Thunderbird's
// ".parentlock"). A restore replaces a Mozilla program's whole profiles folder, so the locks of
// every profile in that folder count; for Chrome and for Chromium, the SingletonLock of each one's
// own data folder.
// Its instances are the processes holding one of them that run one of the program's
// executables. So the program running on a profile of another profiles folder (another user's,
// another home) is left alone, and a stale lock of a crashed program counts for nothing.
//
// Quitting sends SIGTERM, forcing sends SIGKILL, and an instance has exited once its /proc entry
// is gone or it is a zombie. Launching starts the first of the application's launch commands
// found on PATH, detached.
//
// Thread safety: stateless after construction; callable from any thread.
#pragma once

#include <QHash>
#include <QStringList>
#include <functional>

#include "adapters/RunningApplications.h"

namespace kc {

class ProcRunningApplications : public RunningApplications {
 public:
  struct Program {
    QStringList executableNames;
    QStringList launchCommands;
    // The paths of the profiles' locks (links or lock files), asked at each look-up; none for a
    // program that keeps no lock.
    std::function<QStringList()> profileLocks;
  };

  // The browsers and mail program that exist on Linux, by their bundle identifiers.
  static QHash<QString, Program> systemPrograms();

  explicit ProcRunningApplications(QHash<QString, Program> programs = systemPrograms());

  QList<qint64> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) override;
  bool terminate(qint64 pid) override;
  bool forceTerminate(qint64 pid) override;
  bool waitUntilExited(qint64 pid, std::chrono::milliseconds limit) override;
  bool launchApplication(const QString& bundleIdentifier) override;

 private:
  QHash<QString, Program> programs_;
};

}  // namespace kc
