// A secret service of the test's own: gnome-keyring-daemon on the session bus that
// testsupport/on-private-session-bus started for the test process, with an unlocked login
// keyring in the launcher's runtime folder. The daemon is started once per process and
// ends with the bus. A test can lock that keyring and unlock it again (needs QtDBus).
//
// Thread safety: one thread.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "testsupport/MissingSystemService.h"

namespace kc::testing {

inline constexpr char kLoginKeyringPassword[] = "keyring of the test";

// Why no secret service of the test's own answers; empty when one does.
inline QString gnomeKeyringMissing() {
  static const QString missing = [] {
    if (qEnvironmentVariableIsEmpty("KC_PRIVATE_SESSION_BUS") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
      return QString("no session bus of the test's own (see on-private-session-bus)");
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
      return QString("gnome-keyring-daemon is not installed (gnome-keyring)");
    // --unlock reads the login keyring's password from standard input, creating that keyring,
    // which becomes the default one; --daemonize returns once the daemon is on the bus.
    // Its keyrings go below the launcher's runtime folder, which outlives the homes that tests
    // make and remove.
    const QString data = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/keyring-data";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", data);
    environment.insert("XDG_DATA_HOME", data);
    QProcess daemon;
    daemon.setProcessEnvironment(environment);
    daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--daemonize"});
    daemon.write(kLoginKeyringPassword);
    daemon.closeWriteChannel();
    daemon.waitForFinished(-1);
    if (daemon.exitStatus() != QProcess::NormalExit || daemon.exitCode() != 0)
      return "gnome-keyring-daemon did not start: " + QString::fromLocal8Bit(daemon.readAllStandardError());
    return QString();
  }();
  return missing;
}

// The keyring that the daemon above keeps its items in.
inline const QString kLoginKeyringPath = QStringLiteral("/org/freedesktop/secrets/collection/login");

// Locks the login keyring, as the desktop does when the screen locks: its items can no longer be
// read or removed until it is unlocked. False when the service refused.
inline bool lockLoginKeyring() {
  QDBusInterface service("org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.Secret.Service", QDBusConnection::sessionBus());
  const QDBusMessage reply =
      service.call("Lock", QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginKeyringPath)}));
  return reply.type() == QDBusMessage::ReplyMessage;
}

// Unlocks it again with the password it was made with, without a prompt: gnome-keyring's own
// interface for that takes the password over a session of this connection.
inline bool unlockLoginKeyring() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusInterface service("org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.Secret.Service", bus);
  const QDBusMessage opened =
      service.call("OpenSession", QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString())));
  if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2) return false;
  const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));
  QDBusArgument secret;
  secret.beginStructure();
  secret << session << QByteArray() << QByteArray(kLoginKeyringPassword) << QStringLiteral("text/plain");
  secret.endStructure();
  QDBusInterface internal("org.freedesktop.secrets", "/org/freedesktop/secrets",
                          "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", bus);
  const QDBusMessage reply =
      internal.call("UnlockWithMasterPassword", QVariant::fromValue(QDBusObjectPath(kLoginKeyringPath)),
                    QVariant::fromValue(secret));
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace kc::testing

// Ends the current test (or SetUp) as skipped, or failed under CI, when no secret service of the
// test's own can be started.
#define KC_REQUIRE_GNOME_KEYRING()                                            \
  do {                                                                        \
    const QString missing = ::kc::testing::gnomeKeyringMissing();             \
    if (!missing.isEmpty()) KC_MISSING_SYSTEM_SERVICE(missing.toStdString()); \
  } while (0)
