/*
 * Checks the command line word by word and stops at the first unknown one.
 */
#include "LaunchArguments.h"

namespace kc {

namespace {
const QString kAutostart = QStringLiteral("--autostart");
}

QString launchUsage() { return QStringLiteral("usage: kestrum-cloud [--autostart]"); }

std::optional<LaunchArguments> parseLaunchArguments(const QStringList& arguments, QString* refusal) {
  LaunchArguments parsed;
  for (const QString& argument : arguments) {
    if (argument != kAutostart) {
      // The caller may pass null when it does not need the reason.
      if (refusal) *refusal = QStringLiteral("unknown argument \"%1\"").arg(argument);
      return std::nullopt;
    }
    // Repeating the flag changes nothing.
    parsed.autostart = true;
  }
  return parsed;
}

}  // namespace kc
