#include "DesktopWorkspace.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "AppLog.h"
#include "BusyCursor.h"
#include "DesktopEntryCommand.h"
#include "adapters/DesktopEntries.h"

namespace kc {

std::shared_ptr<Workspace> Workspace::desktop() {
  return std::make_shared<DesktopWorkspace>(QDBusConnection::sessionBus());
}

DesktopWorkspace::DesktopWorkspace(QDBusConnection bus, int showItemsTimeoutMs)
    : bus_(std::move(bus)), showItemsTimeoutMs_(showItemsTimeoutMs) {}

bool DesktopWorkspace::openFile(const QString& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopWorkspace::openFileWithApplication(const QString& path, const QString& desktopEntryPath) {
  const std::optional<DesktopEntries::DesktopEntry> entry = DesktopEntries::read(desktopEntryPath);
  const std::optional<QStringList> command = entry ? desktopEntryCommand(entry->exec, path) : std::nullopt;
  if (!command) {
    KC_LOG("", "Failed:no command in the desktop entry[%s]", qUtf8Printable(desktopEntryPath));
    return false;
  }
  return QProcess::startDetached(command->first(), command->mid(1));
}

bool DesktopWorkspace::showInFileManager(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                     kFileManagerInterface, QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  const QDBusMessage reply = [&] {
    const BusyCursor busy;
    return bus_.call(call, QDBus::Block, showItemsTimeoutMs_);
  }();
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  KC_LOG("", "Failed:FileManager1::ShowItems[%s]", qUtf8Printable(reply.errorMessage()));
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace kc
