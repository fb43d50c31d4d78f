/*
 * Supplies the do-nothing implementation; its class stays local to this file, so callers hold it
 * only through the ApplicationActions interface, and each none() call makes a separate instance.
 */
#include "ApplicationActions.h"

namespace kc {
namespace {

class NoApplicationActions : public ApplicationActions {
 public:
  void newWindowMenuAction() override {}
  void preferenceMenuAction() override {}
  void messageMenuAction() override {}
  void deviceInfoMenuAction() override {}
  void syncStatusImageAction() override {}
  void backupStatusImageAction() override {}
  void terminateMenuAction() override {}
};

}  // namespace

std::shared_ptr<ApplicationActions> ApplicationActions::none() {
  return std::make_shared<NoApplicationActions>();
}

}  // namespace kc
