#include "adapters/MailApplication.h"

#include "ReplaceableInstance.h"
#include "adapters/MacMailFolders.h"

namespace kc {
namespace {

ReplaceableInstance<MailApplication, MacMailFolders>& sharedHolder() {
  static ReplaceableInstance<MailApplication, MacMailFolders> holder;
  return holder;
}

}  // namespace

std::shared_ptr<MailApplication> MailApplication::shared() { return sharedHolder().get(); }

void MailApplication::setShared(std::shared_ptr<MailApplication> instance) {
  sharedHolder().set(std::move(instance));
}

}  // namespace kc
