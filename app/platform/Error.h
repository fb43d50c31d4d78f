// The error record of the application: a domain, a code and a text for people. Operations that
// can fail leave one behind (often as std::optional<Error>, empty after success).
#pragma once

#include <QString>

namespace kc {

struct Error {
  QString domain;
  int code = 0;
  QString description;

  bool operator==(const Error&) const = default;
};

}  // namespace kc
