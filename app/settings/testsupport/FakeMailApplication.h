// The mail application for tests: accounts and mailboxes built by hand, messages made on demand,
// and a count of the messages read.
#pragma once

#include <QList>
#include <atomic>
#include <functional>
#include <memory>

#include "adapters/MailApplication.h"

namespace kc::testing {

class FakeMailbox : public MailMailbox {
 public:
  FakeMailbox(qsizetype count, std::function<MailMessage(qsizetype)> make)
      : count_(count), make_(std::move(make)) {}
  qsizetype messageCount() override { return count_; }
  MailMessage messageAt(qsizetype index) override {
    ++read_;
    return make_(index);
  }
  int read() const { return read_; }

 private:
  qsizetype count_;
  std::function<MailMessage(qsizetype)> make_;
  std::atomic<int> read_ = 0;
};

class FakeMailAccount : public MailAccount {
 public:
  explicit FakeMailAccount(QList<std::shared_ptr<MailMailbox>> mailboxes)
      : mailboxes_(std::move(mailboxes)) {}
  QList<std::shared_ptr<MailMailbox>> mailboxes() override { return mailboxes_; }

 private:
  QList<std::shared_ptr<MailMailbox>> mailboxes_;
};

class FakeMailApplication : public MailApplication {
 public:
  explicit FakeMailApplication(QList<std::shared_ptr<MailAccount>> accounts = {})
      : accounts_(std::move(accounts)) {}
  QList<std::shared_ptr<MailAccount>> accounts() override { return accounts_; }

 private:
  QList<std::shared_ptr<MailAccount>> accounts_;
};

// Installs a mail application as the shared one for the life of a test.
class ScopedMailApplication {
 public:
  explicit ScopedMailApplication(std::shared_ptr<MailApplication> application) {
    MailApplication::setShared(std::move(application));
  }
  ~ScopedMailApplication() { MailApplication::setShared(nullptr); }
  ScopedMailApplication(const ScopedMailApplication&) = delete;
  ScopedMailApplication& operator=(const ScopedMailApplication&) = delete;
};

}  // namespace kc::testing
