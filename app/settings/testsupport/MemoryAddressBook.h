// An address book in memory for tests: people added with addRecord() are kept once save()
// succeeds; a save can be made to fail.
#pragma once

#include "AddressBook.h"

namespace kc::testing {

class MemoryAddressBook : public AddressBook {
 public:
  QList<ABPerson> people() override { return people_; }
  void addRecord(const ABPerson& person) override { pending_ << person; }
  bool save() override {
    if (failSave) return false;
    people_ += pending_;
    pending_.clear();
    return true;
  }

  bool failSave = false;

 private:
  QList<ABPerson> people_;
  QList<ABPerson> pending_;
};

}  // namespace kc::testing
