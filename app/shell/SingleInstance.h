// One running instance of the application per user. The first start listens on a local socket
// in the user's private temporary folder; a later start finds it there, hands it "reopen" and
// ends, and the first one then runs its reopen handler (it brings itself forward). A socket file
// that a crashed instance left behind answers no connection: it is removed and taken over. The
// check and the take-over are made under a lock file beside the socket, so two starts at the same
// moment cannot both become the first.
//
// When the instance begins to quit it stops listening and keeps the lock until the process is
// gone (a lock whose process ended is taken over): a start made meanwhile waits for it and then
// starts as the first, rather than handing "reopen" to an instance that will not come forward.
//
// Thread safety: main thread only; requests arrive through the Qt event loop.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;

namespace kc {

class SingleInstance : public QObject {
 public:
  enum class Role {
    First,       // this process listens: it is the one instance
    HandedOver,  // another instance runs and was asked to come forward; end this one
    Unchecked,   // there is no socket to check (no private temporary folder); run without the check
  };

  // "instance.sock" in the private temporary folder; empty when that folder cannot be used.
  static QString defaultSocketPath();

  explicit SingleInstance(QString socketPath = defaultSocketPath());
  ~SingleInstance() override;

  // Finds the running instance or becomes it; waits while an instance quits. Call once.
  Role claim();
  // At the start of the quit: no later start is answered or let start until this process ends.
  void stopListening();
  // Runs for each "reopen" a later start hands over; without one such requests are dropped.
  void setReopenHandler(std::function<void()> handler);

 private:
  Role handOver();
  std::unique_ptr<QLockFile> makeLock() const;
  void acceptConnections();

  const QString socketPath_;
  QLocalServer server_;
  std::function<void()> reopen_;
  // Held from the start of the quit on.
  std::unique_ptr<QLockFile> quitLock_;
};

}  // namespace kc
