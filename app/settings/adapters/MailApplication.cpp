#include "adapters/MailApplication.h"

#include "SystemService.h"
#include "adapters/MacMailFolders.h"

namespace kc {
namespace {

SystemService<MailApplication>& sharedHolder() {
  static SystemService<MailApplication> holder([] { return std::make_shared<MacMailFolders>(); });
  return holder;
}

}  // namespace

std::shared_ptr<MailApplication> MailApplication::shared() { return sharedHolder().get(); }

void MailApplication::setShared(std::shared_ptr<MailApplication> instance) {
  sharedHolder().set(std::move(instance));
}

}  // namespace kc
