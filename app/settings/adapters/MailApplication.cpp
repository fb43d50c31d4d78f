#include "adapters/MailApplication.h"

#include "ReplaceableInstance.h"

namespace kc {
namespace {

// No mail application runs on this system, so it has no accounts.
class AbsentMailApplication : public MailApplication {
 public:
  QList<std::shared_ptr<MailAccount>> accounts() override { return {}; }
};

ReplaceableInstance<MailApplication, AbsentMailApplication>& sharedHolder() {
  static ReplaceableInstance<MailApplication, AbsentMailApplication> holder;
  return holder;
}

}  // namespace

std::shared_ptr<MailApplication> MailApplication::shared() { return sharedHolder().get(); }

void MailApplication::setShared(std::shared_ptr<MailApplication> instance) {
  sharedHolder().set(std::move(instance));
}

}  // namespace kc
