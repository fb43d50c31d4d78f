// Whether an application runs, and quitting all its instances, through the RunningApplications
// in use.
//
// Thread safety: callable from any thread; terminating blocks the caller while it waits.
#pragma once

#include <QString>
#include <chrono>

namespace kc::KCExtensions {

// How long an instance may take to quit before it is forced to, and to end once forced.
inline constexpr std::chrono::milliseconds kQuitWait{10000};
inline constexpr std::chrono::milliseconds kForcedQuitWait{5000};

bool isRunningApplicationsWithBundleIdentifier(const QString& bundleIdentifier);
// Asks each running instance to quit and waits until it has exited; an instance that refuses or
// outlasts kQuitWait is forced to end. Returns only once every instance has exited (true, also
// when none ran), so the caller may then move the application's data; false as soon as one
// instance cannot be ended, leaving the rest alone.
bool terminateRunningApplicationsWithBundleIdentifier(const QString& bundleIdentifier);

}  // namespace kc::KCExtensions
