// An address book in memory for tests: people added with addRecord() are kept once save()
// succeeds and stay pending when it fails (as AddressBook says); reading and saving can be made to
// fail.
#pragma once

#include "AddressBook.h"

namespace kc::testing {

class MemoryAddressBook : public AddressBook {
 public:
  QList<ABPerson> people() override {
    error_ = failRead ? std::optional(Error{"MemoryAddressBook", 1, "unreadable"}) : std::nullopt;
    return failRead ? QList<ABPerson>() : people_;
  }
  void addRecord(const ABPerson& person) override { pending_ << person; }
  bool save() override {
    error_ = failSave ? std::optional(Error{"MemoryAddressBook", 2, "refused"}) : std::nullopt;
    if (failSave) return false;
    people_ += pending_;
    pending_.clear();
    return true;
  }
  void discardPending() override { pending_.clear(); }
  std::optional<Error> error() const override { return error_; }

  bool failRead = false;
  bool failSave = false;

 private:
  QList<ABPerson> people_;
  QList<ABPerson> pending_;
  std::optional<Error> error_;
};

}  // namespace kc::testing
