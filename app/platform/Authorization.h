// Rights to change the system's configuration (the Wi-Fi networks). An authorization obtains a
// right, possibly asking the user for an administrator's name and password, before a change is
// committed with it.
//
// On this system NetworkManager asks its own policy agent when a change is committed, so the
// system's authorization grants every right at once.
//
// Thread safety: authorization() and setFactory() are thread-safe; obtaining a right may block
// the calling thread while the user answers, so never call it on the main thread.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Error.h"

namespace kc {

// Flags of obtainWithRight: the user may be asked, rights may be extended, obtain them now.
inline constexpr int kAuthorizationFlagInteractionAllowed = 0x1;
inline constexpr int kAuthorizationFlagExtendRights = 0x2;
inline constexpr int kAuthorizationFlagPreAuthorize = 0x10;

class Authorization {
 public:
  using Factory = std::function<std::shared_ptr<Authorization>()>;

  virtual ~Authorization() = default;
  // True once the right is held; false, with the reason in `error` when there is one, when the
  // user refused or cancelled.
  virtual bool obtainWithRight(const QString& right, int flags, std::optional<Error>& error) = 0;

  // A new authorization holding no rights yet.
  static std::shared_ptr<Authorization> authorization();
  // Installs the maker of new authorizations; an empty one goes back to the system's.
  static void setFactory(Factory factory);
};

}  // namespace kc
