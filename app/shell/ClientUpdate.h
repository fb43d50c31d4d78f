// The client update check as the update timer starts it: looks for a newer client and, when
// there is one, offers and runs its installation. none() finds nothing, which is what the
// application runs with until the update check exists.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace kc {

class ClientUpdate {
 public:
  virtual ~ClientUpdate() = default;
  static std::shared_ptr<ClientUpdate> none();

  // True when an update was started.
  virtual bool autoUpdate() = 0;
};

}  // namespace kc
