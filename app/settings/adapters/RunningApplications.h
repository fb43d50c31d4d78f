// The running instances of other applications, known by their bundle identifiers: finding
// them, asking them to quit, forcing them to, waiting for them to exit, and starting an
// application. The system's implementation (ProcRunningApplications) reads /proc and sends
// signals; tests install one of their own.
//
// Thread safety: implementations must be callable from any thread; shared() and setShared()
// are thread-safe.
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <memory>

namespace kc {

class RunningApplications {
 public:
  virtual ~RunningApplications() = default;

  // Process ids of the application's running instances, in the order the system lists them.
  virtual QList<qint64> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) = 0;
  // Asks the instance to quit; false when the request was refused.
  virtual bool terminate(qint64 pid) = 0;
  // Ends the instance at once; false when refused.
  virtual bool forceTerminate(qint64 pid) = 0;
  // True once the instance has exited; false when it still runs after `limit`.
  virtual bool waitUntilExited(qint64 pid, std::chrono::milliseconds limit) = 0;
  // Starts the application; false when this system has no way to.
  virtual bool launchApplication(const QString& bundleIdentifier) = 0;

  // The implementation in use: the system's unless a test installed another.
  static std::shared_ptr<RunningApplications> shared();
  // Installs an implementation; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<RunningApplications> instance);
};

}  // namespace kc
