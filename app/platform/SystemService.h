// The holder of one platform service (contacts, Wi-Fi, the desktop picture...): the system's
// implementation, made on first use, unless a test installed one of its own. The system's may be
// nullptr where this computer has no such service.
//
//   SystemService<AddressBook>& holder() { static SystemService<AddressBook> s(makeSystem); return s; }
//
// Thread-safe.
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
    std::lock_guard lock(mutex_);
    if (!made_) {
      instance_ = makeSystem_();
      made_ = true;
    }
    return instance_;
  }

  // Installs an implementation; nullptr goes back to the system's.
  void set(std::shared_ptr<T> instance) {
    std::lock_guard lock(mutex_);
    instance_ = std::move(instance);
    made_ = instance_ != nullptr;
  }

 private:
  std::mutex mutex_;
  Factory makeSystem_;
  std::shared_ptr<T> instance_;  // guarded by mutex_
  bool made_ = false;            // guarded by mutex_
};

}  // namespace kc
