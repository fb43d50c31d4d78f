/*
 * Answers POP3 clients from a list of messages in memory. The constructor binds a loopback socket
 * and starts a thread in serve(), which accepts a connection, lets session() handle it and closes
 * it before taking the next. session() cuts the received bytes into command lines, and answer()
 * turns a line into the whole reply. Deletions are just flagged during a session and reach the
 * shared list after QUIT. A mutex guards that list, because messageCount() reads it from outside
 * the server thread.
 */
#include "testsupport/LoopbackPop3Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <thread>

namespace kc::testing {
namespace {

bool sendAll(int socket, const QByteArray& bytes) {
  qsizetype sent = 0;
  while (sent < bytes.size()) {
    // send() may take part of the bytes, so the loop goes on from where it stopped. With
    // MSG_NOSIGNAL a connection closed by the client gives a false result here; SIGPIPE would by
    // default end the whole test process.
    const ssize_t n = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += n;
  }
  return true;
}

// A message as RETR sends it: lines that begin with "." get a second one, and "." ends it.
QByteArray dotStuffed(const QByteArray& message) {
  QByteArray out;
  // The split is at "\n", so lines keep their "\r". For example "a\r\n.b" becomes "a\r\n..b\n",
  // loses the surplus "\n" to chop() and then gets the CRLF it lacks, so that the closing "."
  // stands on its own line.
  for (const QByteArray& line : message.split('\n')) {
    if (line.startsWith('.')) out.append('.');
    out.append(line).append('\n');
  }
  out.chop(1);
  if (!out.endsWith("\r\n")) out.append("\r\n");
  return out + ".\r\n";
}

}  // namespace

struct LoopbackPop3Server::State {
  // The listener and the port are set before the thread starts and stay unchanged while it runs,
  // so they need no lock.
  int listener = -1;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  QList<QByteArray> messages;  // guarded by mutex

  void serve();
  void session(int socket);
  QByteArray answer(const QList<QByteArray>& command, QList<bool>& deleted, bool& quit);
};

LoopbackPop3Server::LoopbackPop3Server(QList<QByteArray> messages) : state_(std::make_unique<State>()) {
  state_->messages = std::move(messages);
  state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (state_->listener < 0 || ::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(state_->listener, 4) != 0 ||
      ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  // bind() asked for port 0, so the kernel's choice is known only through getsockname(). A return
  // above leaves the port at 0 and no thread to join.
  state_->port = ntohs(address.sin_port);
  state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

LoopbackPop3Server::~LoopbackPop3Server() {
  // Shutting the listener down makes the waiting accept() return.
  if (state_->listener >= 0) ::shutdown(state_->listener, SHUT_RDWR);
  // The join comes before close() and before state_ is freed, as the thread uses both through a
  // plain pointer. It also waits for a session in progress to end.
  if (state_->thread.joinable()) state_->thread.join();
  if (state_->listener >= 0) ::close(state_->listener);
}

int LoopbackPop3Server::port() const { return state_->port; }

int LoopbackPop3Server::messageCount() const {
  const std::lock_guard lock(state_->mutex);
  return int(state_->messages.size());
}

void LoopbackPop3Server::State::serve() {
  for (;;) {
    const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) return;
    session(socket);
    ::close(socket);
  }
}

void LoopbackPop3Server::State::session(int socket) {
  QList<bool> deleted;
  {
    const std::lock_guard lock(mutex);
    // The flags match the messages by index, which holds because the list does not change until
    // the session is over.
    deleted.fill(false, messages.size());
  }
  if (!sendAll(socket, "+OK loopback POP3 server ready\r\n")) return;
  QByteArray received;
  bool quit = false;
  while (!quit) {
    // One receive may bring half a command or several at once; what follows the first CRLF stays
    // in the buffer for the next round.
    const qsizetype end = received.indexOf("\r\n");
    if (end < 0) {
      char buffer[1024];
      const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      received.append(buffer, n);
      continue;
    }
    const QByteArray line = received.left(end);
    received.remove(0, end + 2);
    if (!sendAll(socket, answer(line.split(' '), deleted, quit))) return;
  }
  const std::lock_guard lock(mutex);
  // Reached after QUIT alone: a broken connection returns earlier and its marks are dropped. Going
  // from the end keeps the lower indexes valid, so with messages 1 and 3 of three marked, index 2
  // goes first, then index 0.
  for (qsizetype i = deleted.size() - 1; i >= 0; --i)
    if (deleted[i]) messages.removeAt(i);
}

QByteArray LoopbackPop3Server::State::answer(const QList<QByteArray>& command, QList<bool>& deleted,
                                             bool& quit) {
  const QByteArray verb = command.value(0).toUpper();
  // Held until the reply is built. The lambdas below read the messages under this lock and must
  // not take it again.
  const std::lock_guard lock(mutex);
  // The message a command's argument names (1-based), or -1 when it names none that is left.
  const auto chosen = [&]() -> qsizetype {
    bool number = false;
    const qsizetype index = command.value(1).toLongLong(&number) - 1;
    return number && index >= 0 && index < messages.size() && !deleted[index] ? index : -1;
  };
  // "<number> <value>" lines of the messages left, with "+OK" before and "." after.
  const auto listing = [&](const std::function<QByteArray(qsizetype)>& value) {
    QByteArray out = "+OK\r\n";
    for (qsizetype i = 0; i < messages.size(); ++i)
      if (!deleted[i]) out += QByteArray::number(i + 1) + ' ' + value(i) + "\r\n";
    return out + ".\r\n";
  };
  const auto size = [&](qsizetype i) { return QByteArray::number(messages[i].size()); };
  const auto uid = [&](qsizetype i) { return "loopback-" + QByteArray::number(i + 1); };

  if (verb == "CAPA") return "+OK\r\nUSER\r\nUIDL\r\n.\r\n";
  if (verb == "USER" || verb == "PASS" || verb == "NOOP") return "+OK\r\n";
  if (verb == "QUIT") {
    quit = true;
    return "+OK bye\r\n";
  }
  if (verb == "RSET") {
    deleted.fill(false);
    return "+OK\r\n";
  }
  if (verb == "STAT") {
    qsizetype count = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < messages.size(); ++i)
      if (!deleted[i]) ++count, bytes += messages[i].size();
    return "+OK " + QByteArray::number(count) + ' ' + QByteArray::number(bytes) + "\r\n";
  }
  if ((verb == "LIST" || verb == "UIDL") && command.size() == 1)
    return verb == "LIST" ? listing(size) : listing(uid);
  // Unknown verbs are turned away before the argument is looked at; the four that pass need a
  // message number from here on.
  if (verb != "LIST" && verb != "UIDL" && verb != "RETR" && verb != "DELE") return "-ERR unknown command\r\n";
  const qsizetype index = chosen();
  if (index < 0) return "-ERR no such message\r\n";
  if (verb == "LIST") return "+OK " + QByteArray::number(index + 1) + ' ' + size(index) + "\r\n";
  if (verb == "UIDL") return "+OK " + QByteArray::number(index + 1) + ' ' + uid(index) + "\r\n";
  if (verb == "RETR") return "+OK " + size(index) + " octets\r\n" + dotStuffed(messages[index]);
  deleted[index] = true;
  return "+OK\r\n";
}

}  // namespace kc::testing
