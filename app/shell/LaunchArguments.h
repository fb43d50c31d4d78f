// The program's command line. It takes one optional argument, "--autostart", which the login
// item passes when the desktop starts the program with the user's session: the program then opens
// no window at start-up. Every other argument is refused, so that a mistyped one never starts a
// second kind of launch unnoticed.
//
// Thread safety: a pure function.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kc {

struct LaunchArguments {
  // Started as a login item.
  bool autostart = false;
};

// The usage line shown with a refusal.
QString launchUsage();

// Parses the arguments that follow the program's name. std::nullopt when one is not accepted;
// `refusal` then says which.
std::optional<LaunchArguments> parseLaunchArguments(const QStringList& arguments, QString* refusal);

}  // namespace kc
