// A POP3 server on 127.0.0.1 at a port the kernel picks, for mail programs that fetch from it.
// It takes any user name and password, and answers CAPA, USER, PASS, STAT, LIST, UIDL, RETR, DELE,
// NOOP, RSET and QUIT ("-ERR" to anything else). One connection is served at a time; messages
// marked with DELE are gone from the mailbox once the session ends with QUIT.
//
// Thread safety: the server runs on its own thread; construct, query and destroy it from one
// thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <memory>

namespace kc::testing {

class LoopbackPop3Server {
 public:
  // `messages`: each one whole, header and body, with CRLF line ends.
  explicit LoopbackPop3Server(QList<QByteArray> messages);
  ~LoopbackPop3Server();
  LoopbackPop3Server(const LoopbackPop3Server&) = delete;
  LoopbackPop3Server& operator=(const LoopbackPop3Server&) = delete;

  // 0 when the server could not listen.
  int port() const;
  // The messages still in the mailbox.
  int messageCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kc::testing
