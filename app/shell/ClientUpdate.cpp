/*
 * Supplies a do-nothing update check, so callers can use the interface without testing for a
 * missing one.
 */
#include "ClientUpdate.h"

namespace kc {
namespace {

class NoClientUpdate : public ClientUpdate {
 public:
  bool autoUpdate() override { return false; }
  void checkUpdateMenuAction() override {}
};

}  // namespace

std::shared_ptr<ClientUpdate> ClientUpdate::none() { return std::make_shared<NoClientUpdate>(); }

}  // namespace kc
