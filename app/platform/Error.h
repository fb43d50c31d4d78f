// The error record of the application: a domain, a code and a text for people, and where a layer
// needs them, further details keyed by name. Operations that can fail leave one behind (often as
// std::optional<Error>, empty after success).
#pragma once

#include <QString>
#include <QVariantMap>

namespace kc {

struct Error {
  QString domain;
  int code = 0;
  QString description;
  QVariantMap userInfo = {};

  bool operator==(const Error&) const = default;
};

}  // namespace kc
