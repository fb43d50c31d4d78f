/*
 * Both classes of steps, quit and logout, return at once here; every none() call makes a new
 * object without state, so callers need no null check.
 */
#include "DelegateActions.h"

namespace kc {
namespace {

class NoDelegateActions : public DelegateActions {
 public:
  bool terminate() override { return false; }
  void stopStartingWork() override {}
  void resumeStartingWork() override {}
  void waitForCancelledWork() override {}
  void logout() override {}
  bool loginWithAuto(bool) override { return false; }
};

}  // namespace

std::shared_ptr<DelegateActions> DelegateActions::none() { return std::make_shared<NoDelegateActions>(); }

}  // namespace kc
