// Running applications on Linux: an application is known by the names of its executables. Its
// instances are this user's processes whose executable (or, failing that, command name) has one
// of those names; quitting sends SIGTERM, forcing sends SIGKILL, and an instance has exited once
// its /proc entry is gone or it is a zombie. Launching starts the first of the application's
// launch commands found on PATH, detached.
//
// Thread safety: stateless after construction; callable from any thread.
#pragma once

#include <QHash>
#include <QStringList>

#include "adapters/RunningApplications.h"

namespace kc {

class ProcRunningApplications : public RunningApplications {
 public:
  struct Program {
    QStringList executableNames;
    QStringList launchCommands;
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
