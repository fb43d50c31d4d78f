// The holder of a process-wide implementation of a system interface: the system's own, made on
// first use, unless a test installed another.
//
//   ReplaceableInstance<Keychain, SecretServiceKeychain>& holder() { static ... instance; return instance; }
//   std::shared_ptr<Keychain> Keychain::shared() { return holder().get(); }
//   void Keychain::setShared(std::shared_ptr<Keychain> k) { holder().set(std::move(k)); }
//
// Thread-safe. Users keep the shared pointer they got, so a replacement never pulls an
// implementation from under a running call.
#pragma once

#include <memory>
#include <mutex>

namespace kc {

template <typename Interface, typename SystemImplementation>
class ReplaceableInstance {
 public:
  std::shared_ptr<Interface> get() {
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = std::make_shared<SystemImplementation>();
    return instance_;
  }

  // nullptr goes back to the system's implementation at the next get().
  void set(std::shared_ptr<Interface> instance) {
    std::lock_guard lock(mutex_);
    instance_ = std::move(instance);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<Interface> instance_;  // guarded by mutex_
};

}  // namespace kc
