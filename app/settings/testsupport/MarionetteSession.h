// A Marionette session with a Mozilla program on 127.0.0.1 (started with "--marionette" and
// "-remote-allow-system-access"), in the program's chrome context, so that a test can do in it
// what a user would do through its windows: store a password, get new mail, quit.
//
// Every exchange is bounded: an answer that does not come within the limit fails the call.
//
// Thread safety: one session per thread.
#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <chrono>
#include <optional>

namespace kc::testing {

class MarionetteSession {
 public:
  // Connects to the port and opens the session; error() tells why when it could not.
  MarionetteSession(int port, std::chrono::seconds limit);
  ~MarionetteSession();
  MarionetteSession(const MarionetteSession&) = delete;
  MarionetteSession& operator=(const MarionetteSession&) = delete;

  bool isOpen() const { return error_.isEmpty(); }
  QString error() const { return error_; }

  // Runs the script in the chrome context; its arguments are `arguments` followed by the function
  // that ends it with a result. The result, or nullopt (see error()).
  std::optional<QJsonValue> executeAsync(const QString& script, const QJsonArray& arguments);
  // Asks the program to quit; true once it has agreed to.
  bool quit();

 private:
  std::optional<QJsonValue> command(const QString& name, const QJsonValue& parameters);
  std::optional<QByteArray> readPacket();

  int socket_ = -1;
  std::chrono::seconds limit_;
  int lastId_ = 0;
  QString error_;
};

// The port a program started with "--marionette" listens on, from the file it writes into its
// profile; 0 until it is there.
int marionettePort(const QString& profile);

}  // namespace kc::testing
