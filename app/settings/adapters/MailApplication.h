// The mail application's scripting interface, as the Mail adapter reads it: its accounts, each
// account's mailboxes and each mailbox's messages. Messages are read one at a time, so a reader
// that stops early reads no more than it uses.
//
// The system's implementation (MacMailFolders) reads Mail's folders where they are present;
// tests install one of their own.
//
// Thread safety: implementations must be callable from any thread; shared() and setShared()
// are thread-safe.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kc {

// What the application gives of one message; a property it has no value for is nullopt.
struct MailMessage {
  std::optional<QString> subject;
  std::optional<QString> sender;
  std::optional<QDateTime> dateSent;
  std::optional<QDateTime> dateReceived;
};

class MailMailbox {
 public:
  virtual ~MailMailbox() = default;
  virtual qsizetype messageCount() = 0;
  // The message at 0 <= index < messageCount().
  virtual MailMessage messageAt(qsizetype index) = 0;
};

class MailAccount {
 public:
  virtual ~MailAccount() = default;
  virtual QList<std::shared_ptr<MailMailbox>> mailboxes() = 0;
};

class MailApplication {
 public:
  virtual ~MailApplication() = default;
  virtual QList<std::shared_ptr<MailAccount>> accounts() = 0;

  // The implementation in use: the system's unless a test installed another.
  static std::shared_ptr<MailApplication> shared();
  // Installs an implementation; nullptr goes back to the system's.
  static void setShared(std::shared_ptr<MailApplication> instance);
};

}  // namespace kc
