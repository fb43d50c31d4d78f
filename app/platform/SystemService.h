// The holder of one platform service (contacts, Wi-Fi, the desktop picture...): the system's
// implementation, made on first use and kept, unless a test installed one of its own. The system's
// may be nullptr where this computer has no such service (yet: a desktop service may start after
// the app); nullptr is not kept, so the next get() looks again.
//
//   SystemService<AddressBook>& holder() { static SystemService<AddressBook> s(makeSystem); return s; }
//
// Thread-safe. The system's is made outside the lock, so a slow look-up blocks no other caller;
// when two look-ups race, the first one installed is kept and given to both.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace kc {

template <typename T>
class SystemService {
 public:
  using Factory = std::function<std::shared_ptr<T>()>;

  explicit SystemService(Factory makeSystem) : makeSystem_(std::move(makeSystem)) {}

  std::shared_ptr<T> get() {
    {
      std::lock_guard lock(mutex_);
      if (instance_) return instance_;
    }
    std::shared_ptr<T> made = makeSystem_();
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = std::move(made);
    return instance_;
  }

  // Installs an implementation; nullptr goes back to the system's.
  void set(std::shared_ptr<T> instance) {
    std::lock_guard lock(mutex_);
    instance_ = std::move(instance);
  }

 private:
  std::mutex mutex_;
  Factory makeSystem_;
  std::shared_ptr<T> instance_;  // guarded by mutex_
};

}  // namespace kc
