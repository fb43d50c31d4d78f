// The account server's statuses as the login and the set-up tell them apart: Server returns no
// error for 1 and an error whose code is the status otherwise.
//
// Thread safety: stateless.
#pragma once

#include <QtGlobal>
#include <optional>

#include "Error.h"

namespace kc::ServerStatus {

constexpr qint64 kSuccess = 1;
constexpr qint64 kUsedOnOtherDevice = 124;
constexpr qint64 kLoginIDChanged = 128;

inline qint64 of(const std::optional<Error>& failure) { return failure ? failure->code : kSuccess; }

}  // namespace kc::ServerStatus
