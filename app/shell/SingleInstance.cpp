#include "SingleInstance.h"

#include <QLocalSocket>
#include <QLockFile>

#include "AppLog.h"
#include "Paths.h"

namespace kc {
namespace {

const QByteArray kReopen = QByteArrayLiteral("reopen\n");
// A request is one short line; a peer that sends more without a line end is cut off.
constexpr qint64 kMaxRequestBytes = 64;
// How long a start waits for the lock of a start made at the same moment, and for the running
// instance to take its request.
constexpr int kLockWaitMs = 10000;
constexpr int kHandOverWaitMs = 5000;

}  // namespace

QString SingleInstance::defaultSocketPath() {
  const QString folder = Paths::privateTemporaryDirectory();
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/instance.sock");
}

SingleInstance::SingleInstance(QString socketPath) : socketPath_(std::move(socketPath)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::claim() {
  if (socketPath_.isEmpty()) {
    KC_LOG("", "Failed:SingleInstance::claim[no private temporary folder]");
    return Role::Unchecked;
  }
  QLockFile lock(socketPath_ + QStringLiteral(".lock"));
  if (!lock.tryLock(kLockWaitMs)) {
    KC_LOG("", "Failed:SingleInstance::claim[lock error=%d]", int(lock.error()));
    return Role::Unchecked;
  }
  const Role handedOver = handOver();
  if (handedOver == Role::HandedOver) return handedOver;
  // Nothing answers on the socket: what lies there was left by an instance that ended without
  // closing it.
  QLocalServer::removeServer(socketPath_);
  if (!server_.listen(socketPath_)) {
    KC_LOG("", "Failed:QLocalServer::listen[%s][path=%s]", qUtf8Printable(server_.errorString()),
           qUtf8Printable(socketPath_));
    return Role::Unchecked;
  }
  return Role::First;
}

// HandedOver when an instance answered on the socket, First when none did.
SingleInstance::Role SingleInstance::handOver() {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(kHandOverWaitMs)) {
    const QLocalSocket::LocalSocketError error = socket.error();
    if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError)
      return Role::First;
    // Something listens but does not take the connection: an instance that is busy, not gone.
    KC_LOG("", "Failed:QLocalSocket::connectToServer[%s]", qUtf8Printable(socket.errorString()));
    return Role::HandedOver;
  }
  socket.write(kReopen);
  if (!socket.waitForBytesWritten(kHandOverWaitMs))
    KC_LOG("", "Failed:QLocalSocket::write[%s]", qUtf8Printable(socket.errorString()));
  socket.disconnectFromServer();
  return Role::HandedOver;
}

void SingleInstance::setReopenHandler(std::function<void()> handler) { reopen_ = std::move(handler); }

void SingleInstance::acceptConnections() {
  while (QLocalSocket* peer = server_.nextPendingConnection()) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
      if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > kMaxRequestBytes) peer->abort();
        return;
      }
      const QByteArray request = peer->readLine(kMaxRequestBytes + 1);
      peer->disconnectFromServer();
      if (request != kReopen) {
        KC_LOG("", "Failed:SingleInstance::request[%s]",
               request.trimmed().left(kMaxRequestBytes).constData());
        return;
      }
      if (reopen_) reopen_();
    });
  }
}

}  // namespace kc
