/*
 * Drives a browser through its Marionette port on the loopback address, blocking until an answer
 * comes. The constructor connects, reads the greeting and opens a session; after that the public
 * calls go through command(), which sends a numbered request and reads packets until the matching
 * answer arrives. The first failure is kept in error_, and from then on command() refuses to send
 * anything, so a caller can run several steps and look at the error once.
 */
#include "testsupport/MarionetteSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace kc::testing {

MarionetteSession::MarionetteSession(int port, std::chrono::seconds limit) : limit_(limit) {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Every receive waits at most the limit.
  timeval timeout{};
  timeout.tv_sec = limit.count();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  if (socket_ < 0 || ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
      ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error_ = QStringLiteral("no Marionette server on port %1").arg(port);
    return;
  }
  // The server greets first with its protocol level.
  if (!readPacket()) return;
  // The session has to exist before its context and timeouts can be set. The "chrome" context runs
  // scripts in the browser's own privileged scope instead of a web page.
  if (!command(QStringLiteral("WebDriver:NewSession"), QJsonObject{})) return;
  if (!command(QStringLiteral("Marionette:SetContext"), QJsonObject{{"value", "chrome"}})) return;
  // The script timeout is in milliseconds, so a limit of 30 s is sent as 30000. A failure here
  // shows only in error_.
  command(QStringLiteral("WebDriver:SetTimeouts"),
          QJsonObject{{"script", qint64(std::chrono::milliseconds(limit).count())}});
}

MarionetteSession::~MarionetteSession() {
  if (socket_ >= 0) ::close(socket_);
}

std::optional<QJsonValue> MarionetteSession::executeAsync(const QString& script,
                                                          const QJsonArray& arguments) {
  const std::optional<QJsonValue> result = command(QStringLiteral("WebDriver:ExecuteAsyncScript"),
                                                   QJsonObject{{"script", script}, {"args", arguments}});
  if (!result) return std::nullopt;
  // An answer without a "value" gives an undefined QJsonValue, not nullopt, which is kept for
  // failed commands.
  return result->toObject().value(QStringLiteral("value"));
}

bool MarionetteSession::quit() {
  return command(QStringLiteral("Marionette:Quit"), QJsonObject{}).has_value();
}

// A command is [0, id, name, parameters]; its answer [1, id, error, result].
std::optional<QJsonValue> MarionetteSession::command(const QString& name, const QJsonValue& parameters) {
  if (!error_.isEmpty()) return std::nullopt;
  const int id = ++lastId_;
  const QByteArray body = QJsonDocument(QJsonArray{0, id, name, parameters}).toJson(QJsonDocument::Compact);
  // The length counts UTF-8 bytes, not characters. With id 1 the session request is sent as
  // 31:[0,1,"WebDriver:NewSession",{}].
  const QByteArray packet = QByteArray::number(body.size()) + ':' + body;
  if (::send(socket_, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL) != packet.size()) {
    error_ = name + QStringLiteral(": could not be sent");
    return std::nullopt;
  }
  for (;;) {
    const std::optional<QByteArray> answer = readPacket();
    if (!answer) return std::nullopt;
    const QJsonArray message = QJsonDocument::fromJson(*answer).array();
    // Packets of another shape or with another id are skipped, so a stray one is not taken for
    // this command's result.
    if (message.size() != 4 || message[0].toInt() != 1 || message[1].toInt() != id) continue;
    if (!message[2].isNull()) {
      error_ =
          name + QStringLiteral(": ") + message[2].toObject().value(QStringLiteral("message")).toString();
      return std::nullopt;
    }
    return message[3];
  }
}

// A packet is its length in decimal digits, ":" and the JSON text.
std::optional<QByteArray> MarionetteSession::readPacket() {
  const auto receive = [&](char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
      const ssize_t n = ::recv(socket_, into + got, size - got, 0);
      if (n <= 0) return false;
      got += size_t(n);
    }
    return true;
  };
  QByteArray length;
  char c = 0;
  while (receive(&c, 1) && c != ':' && length.size() < 12) length.append(c);
  bool number = false;
  const qsizetype size = length.toLongLong(&number);
  QByteArray body(number ? size : 0, Qt::Uninitialized);
  if (c != ':' || !number || !receive(body.data(), size_t(size))) {
    error_ = QStringLiteral("no answer from Marionette within %1 s").arg(limit_.count());
    return std::nullopt;
  }
  return body;
}

int marionettePort(const QString& profile) {
  QFile file(profile + QStringLiteral("/MarionetteActivePort"));
  // A missing file and text that is not a number both give 0.
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

}  // namespace kc::testing
