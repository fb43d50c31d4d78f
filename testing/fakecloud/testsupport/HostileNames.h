// Names the service itself never lets an account hold, planted for tests of clients that must not
// trust a listing: any name at all ("..", "../x", one holding a NUL) and one name given to several
// entries of a folder. Test support only; no server path reaches it.
//
// Thread safety: as AccountModel (takes its lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "AccountModel.h"

namespace fakecloud {

struct HostileNames {
  // Gives the entry `name` as it is, without the checks a rename by a client meets.
  static void Rename(AccountModel& model, uint64_t fileNo, const std::u16string& name) {
    std::lock_guard lock(model.mutex_);
    model.entries_.at(fileNo).name = name;
  }
};

}  // namespace fakecloud
