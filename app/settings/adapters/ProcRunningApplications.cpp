#include "adapters/ProcRunningApplications.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <thread>

#include "SystemService.h"
#include "adapters/KCApplication.h"
#include "core/KCManager.h"
#include "core/MozillaProfiles.h"

namespace kc {
namespace {

constexpr auto kExitPoll = std::chrono::milliseconds(20);

QString executableName(qint64 pid) {
  const QString proc = QStringLiteral("/proc/%1/").arg(pid);
  QString target = QFile::symLinkTarget(proc + QStringLiteral("exe"));
  if (!target.isEmpty()) {
    target.remove(QStringLiteral(" (deleted)"));
    return QFileInfo(target).fileName();
  }
  QFile comm(proc + QStringLiteral("comm"));
  if (!comm.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// False when the process is gone or has exited and waits only to be reaped.
bool isAlive(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  if (close < 0 || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

bool isOwnedByMe(qint64 pid) {
  struct stat info {};
  return stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &info) == 0 &&
         info.st_uid == getuid();
}

// The process a lock link names: the digits after its last '+' or '-'; 0 when none.
qint64 linkHolder(const QByteArray& path) {
  char buffer[256];
  const ssize_t length = readlink(path.constData(), buffer, sizeof buffer - 1);
  if (length <= 0) return 0;
  const QString text = QString::fromLocal8Bit(buffer, length);
  const qsizetype separator = std::max(text.lastIndexOf(u'+'), text.lastIndexOf(u'-'));
  bool numeric = false;
  const qint64 pid = text.mid(separator + 1).toLongLong(&numeric);
  return numeric && pid > 0 ? pid : 0;
}

// The process holding a record lock on a lock file (Mozilla's .parentlock); 0 when none does.
qint64 fileLockHolder(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  const bool asked = fcntl(fd, F_GETLK, &query) == 0;
  ::close(fd);
  return asked && query.l_type != F_UNLCK && query.l_pid > 0 ? qint64(query.l_pid) : 0;
}

// The process a lock names: a link naming it, or a file it holds a record lock on.
qint64 lockHolder(const QString& lock) {
  const QByteArray path = QFile::encodeName(lock);
  struct stat info {};
  if (lstat(path.constData(), &info) != 0) return 0;
  if (S_ISLNK(info.st_mode)) return linkHolder(path);
  return S_ISREG(info.st_mode) ? fileLockHolder(path) : 0;
}

// The locks of every profile of a Mozilla profiles folder: the whole folder is replaced by a
// restore, so the program running on any of its profiles holds it. The profile in use is added
// when it lies elsewhere.
QStringList mozillaProfileLocks(const QString& profilesFolder) {
  if (profilesFolder.isEmpty()) return {};
  QStringList profiles;
  for (const QFileInfo& entry :
       QDir(profilesFolder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    profiles << entry.filePath();
  const QString inUse = MozillaProfiles::defaultProfile(profilesFolder);
  if (!inUse.isEmpty() && !profiles.contains(inUse)) profiles << inUse;
  QStringList locks;
  for (const QString& profile : profiles)
    locks << QDir(profile).filePath(QStringLiteral("lock"))
          << QDir(profile).filePath(QStringLiteral(".parentlock"));
  return locks;
}

SystemService<RunningApplications>& sharedHolder() {
  static SystemService<RunningApplications> holder(
      [] { return std::make_shared<ProcRunningApplications>(); });
  return holder;
}

}  // namespace

std::shared_ptr<RunningApplications> RunningApplications::shared() { return sharedHolder().get(); }

void RunningApplications::setShared(std::shared_ptr<RunningApplications> instance) {
  sharedHolder().set(std::move(instance));
}

QHash<QString, ProcRunningApplications::Program> ProcRunningApplications::systemPrograms() {
  const auto singletonLock = [](QString KCManager::Roots::*folder) {
    return [folder] {
      const QString path = KCManager::roots().*folder;
      return path.isEmpty() ? QStringList()
                            : QStringList{QDir(path).filePath(QStringLiteral("SingletonLock"))};
    };
  };
  // Debian's Chromium runs as /usr/lib/chromium/chromium, Google's as /opt/google/chrome/chrome.
  return {
      {kKCChromeBundleId,
       {{"chrome", "google-chrome"},
        {"google-chrome", "google-chrome-stable"},
        singletonLock(&KCManager::Roots::chrome)}},
      {kKCChromiumBundleId, {{"chromium"}, {"chromium"}, singletonLock(&KCManager::Roots::chromium)}},
      {kKCFirefoxBundleId,
       {{"firefox", "firefox-esr", "firefox-bin"},
        {"firefox", "firefox-esr"},
        [] { return mozillaProfileLocks(KCManager::firefoxProfilesFolder()); }}},
      {kKCThunderbirdBundleId,
       {{"thunderbird", "thunderbird-bin"},
        {"thunderbird"},
        [] { return mozillaProfileLocks(KCManager::roots().thunderbird); }}},
  };
}

ProcRunningApplications::ProcRunningApplications(QHash<QString, Program> programs)
    : programs_(std::move(programs)) {}

QList<qint64> ProcRunningApplications::runningApplicationsWithBundleIdentifier(
    const QString& bundleIdentifier) {
  const auto program = programs_.constFind(bundleIdentifier);
  if (program == programs_.cend()) return {};
  const auto isInstance = [&](qint64 pid) {
    return pid != getpid() && isOwnedByMe(pid) && program->executableNames.contains(executableName(pid)) &&
           isAlive(pid);
  };
  QList<qint64> pids;
  if (program->profileLocks) {
    for (const QString& lock : program->profileLocks())
      if (const qint64 pid = lockHolder(lock); pid > 0 && isInstance(pid) && !pids.contains(pid)) pids << pid;
    return pids;
  }
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool numeric = false;
    const qint64 pid = entry.toLongLong(&numeric);
    if (numeric && isInstance(pid)) pids << pid;
  }
  return pids;
}

// A process that is already gone has nothing to refuse.
bool ProcRunningApplications::terminate(qint64 pid) {
  return ::kill(pid_t(pid), SIGTERM) == 0 || errno == ESRCH;
}

bool ProcRunningApplications::forceTerminate(qint64 pid) {
  return ::kill(pid_t(pid), SIGKILL) == 0 || errno == ESRCH;
}

bool ProcRunningApplications::waitUntilExited(qint64 pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (isAlive(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kExitPoll);
  }
  return true;
}

bool ProcRunningApplications::launchApplication(const QString& bundleIdentifier) {
  const auto program = programs_.constFind(bundleIdentifier);
  if (program == programs_.cend()) return false;
  for (const QString& command : program->launchCommands) {
    const QString executable = QStandardPaths::findExecutable(command);
    if (!executable.isEmpty()) return QProcess::startDetached(executable, {});
  }
  return false;
}

}  // namespace kc
