/*
 * Hands out authorizations from an installed factory, or from a built-in class that grants each
 * right at once when none is installed.
 */
#include "Authorization.h"

#include <mutex>

namespace kc {
namespace {

class PolicyAgentAuthorization : public Authorization {
 public:
  bool obtainWithRight(const QString&, int, std::optional<Error>&) override { return true; }
};

std::mutex factoryMutex;
Authorization::Factory factory;  // guarded by factoryMutex

}  // namespace

std::shared_ptr<Authorization> Authorization::authorization() {
  Factory make;
  {
    // The factory is copied under the lock but called outside it, so it may itself call
    // setFactory.
    std::lock_guard lock(factoryMutex);
    make = factory;
  }
  return make ? make() : std::make_shared<PolicyAgentAuthorization>();
}

void Authorization::setFactory(Factory newFactory) {
  std::lock_guard lock(factoryMutex);
  factory = std::move(newFactory);
}

}  // namespace kc
