/*
 * Hands files and folders to other desktop programs. openFile() answers through its callback when
 * QProcess signals the outcome, so the caller's thread needs a running event loop; the other two
 * answer by return value, and showInFileManager() blocks on the bus for a bounded time before
 * falling back to the folder.
 */
#include "DesktopWorkspace.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "AppLog.h"
#include "BusyCursor.h"
#include "DesktopApplicationLaunch.h"

namespace kc {

std::shared_ptr<Workspace> Workspace::desktop() {
  return std::make_shared<DesktopWorkspace>(QDBusConnection::sessionBus());
}

DesktopWorkspace::DesktopWorkspace(QDBusConnection bus, int showItemsTimeoutMs, QString opener)
    : bus_(std::move(bus)), showItemsTimeoutMs_(showItemsTimeoutMs), opener_(std::move(opener)) {}

void DesktopWorkspace::openFile(const QString& path, OpenDone done) {
  // Owned by its own signals, not by a window or the application: deleting a QProcess kills the
  // program, and the opener may be running the user's application.
  auto* process = new QProcess;
  process->setProgram(opener_);
  process->setArguments({path});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  const auto answer = [process, done = std::move(done)](bool opened) {
    // Cutting the connections first keeps `done` from running twice. Deletion is deferred because
    // this runs inside one of the process's own signals.
    process->disconnect();
    process->deleteLater();
    done(opened);
  };
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, answer](QProcess::ProcessError error) {
                     // A crash is reported here too, but finished() follows it and answers. After
                     // FailedToStart no finished() comes, so it must be answered here.
                     if (error != QProcess::FailedToStart) return;
                     KC_LOG("", "Failed:QProcess::start[%s][%s]", qUtf8Printable(process->program()),
                            qUtf8Printable(process->errorString()));
                     answer(false);
                   });
  QObject::connect(process, &QProcess::finished, process,
                   [process, answer](int exitCode, QProcess::ExitStatus status) {
                     // The exit code means something only after a normal exit, so the status is
                     // checked with it.
                     const bool opened = status == QProcess::NormalExit && exitCode == 0;
                     if (!opened)
                       KC_LOG("", "Failed:%s[exit=%d,crashed=%d]", qUtf8Printable(process->program()),
                              exitCode, status == QProcess::CrashExit);
                     answer(opened);
                   });
  process->start();
}

bool DesktopWorkspace::openFileWithApplication(const QString& path, const QString& desktopEntryPath) {
  return launchDesktopEntry(desktopEntryPath, path);
}

bool DesktopWorkspace::showInFileManager(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                     kFileManagerInterface, QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  // The lambda limits the BusyCursor's scope to the call, so it is gone before the fallback runs.
  const QDBusMessage reply = [&] {
    const BusyCursor busy;
    return bus_.call(call, QDBus::Block, showItemsTimeoutMs_);
  }();
  // An error reply, a timeout and a missing connection all come back as some other message type,
  // so one test covers them.
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  KC_LOG("", "Failed:FileManager1::ShowItems[%s]", qUtf8Printable(reply.errorMessage()));
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace kc
