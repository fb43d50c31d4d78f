// The alerts a test saw, each as one line of its keys, "title/message/default[/alternate]",
// with " (critical)" after one shown with the critical icon: easy to compare and to read when a
// comparison fails.
//
// Thread safety: any thread; it reads a copy of the alerts shown so far.
#pragma once

#include <QStringList>

#include "Alerts.h"

namespace kc::testing {

inline QStringList alertKeys(const ScriptedAlerts& alerts) {
  QStringList lines;
  for (const AlertRequest& alert : alerts.shown()) {
    QStringList keys{alert.titleKey, alert.messageKey, alert.defaultButtonKey};
    if (!alert.alternateButtonKey.isEmpty()) keys.append(alert.alternateButtonKey);
    lines.append(keys.join('/') + (alert.icon == AlertIcon::Critical ? " (critical)" : ""));
  }
  return lines;
}

}  // namespace kc::testing
