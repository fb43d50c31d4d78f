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
// How long one wait for the lock lasts before it is tried again, and how long a start waits for
// the running instance to take its request.
constexpr int kLockWaitMs = 10000;
constexpr int kHandOverWaitMs = 5000;

// Another start holds the lock for a moment, a quitting instance until its process ends: both
// are waited for. False on any other failure.
bool waitForLock(QLockFile& lock) {
  if (lock.tryLock()) return true;
  if (lock.error() != QLockFile::LockFailedError) return false;
  KC_LOG("", "waiting for the instance lock");
  while (!lock.tryLock(kLockWaitMs))
    if (lock.error() != QLockFile::LockFailedError) return false;
  return true;
}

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
  const std::unique_ptr<QLockFile> lock = makeLock();
  if (!waitForLock(*lock)) {
    KC_LOG("", "Failed:SingleInstance::claim[lock error=%d]", int(lock->error()));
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

void SingleInstance::stopListening() {
  if (quitLock_ || socketPath_.isEmpty()) return;
  quitLock_ = makeLock();
  // A start that holds the lock now hands over at once or finds the listener gone.
  if (!quitLock_->tryLock(kLockWaitMs))
    KC_LOG("", "Failed:SingleInstance::stopListening[lock error=%d]", int(quitLock_->error()));
  server_.close();
}

std::unique_ptr<QLockFile> SingleInstance::makeLock() const {
  auto lock = std::make_unique<QLockFile>(socketPath_ + QStringLiteral(".lock"));
  // Only a lock whose process is gone is stale: a quitting instance may hold it for long.
  lock->setStaleLockTime(0);
  return lock;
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
