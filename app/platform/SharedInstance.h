// The holder of a process-wide object that is made on first use and that tests can drop, so that
// the next use makes it afresh (a restart of the application, as far as that object goes).
//
//   SharedInstance<Crypt>& holder() { static SharedInstance<Crypt> instance; return instance; }
//   Crypt& Crypt::sharedInstance() { return holder().get(); }
//   void Crypt::resetSharedInstance() { holder().reset(); }
//
// Thread-safe. A reference obtained before reset() must not be used after it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace kc {

template <typename T>
class SharedInstance {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;

  SharedInstance() : make_([] { return std::make_unique<T>(); }) {}
  explicit SharedInstance(Factory make) : make_(std::move(make)) {}

  T& get() {
    std::lock_guard lock(mutex_);
    if (!instance_) instance_ = make_();
    return *instance_;
  }

  void reset() {
    std::unique_ptr<T> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped = std::move(instance_);
    }
  }

 private:
  std::mutex mutex_;
  Factory make_;
  std::unique_ptr<T> instance_;
};

}  // namespace kc
