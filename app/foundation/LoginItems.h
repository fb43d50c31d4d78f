// Starting the application when the user logs in. The session's login items are the desktop
// entries of the XDG autostart folder ($XDG_CONFIG_HOME/autostart); an item resolves to the
// program its "Exec" line starts (its first word; the arguments after it do not count), when that
// is an absolute path that exists. An item this file adds starts the program with the one
// argument "--autostart", so that the program knows it was started with the session. An item whose
// program is gone, or that is marked "Hidden=true", does not resolve and is skipped. Paths are
// compared exactly ("/a/b/" is not "/a/b").
//
// Failures are logged and reported through the results; nothing is retried. Thread-safe as far
// as the file system is.
#pragma once

#include <QString>

namespace kc {

enum class LoginItemList { SessionLoginItems };

// The folder that holds the list's items.
QString loginItemsFolder(LoginItemList list);

// True when an item of the list resolves to exactly `path`.
bool ExistsLoginItem(const QString& path, LoginItemList list);
// Adds an item that starts `path` (nothing when one is already listed): 0 on success, -1 on
// failure (a path that is not absolute, a folder or file that cannot be written).
int AddLoginItem(const QString& path, LoginItemList list);
// Removes the first item that resolves to `path`: 0 when removed or not listed, the errno value
// when the item could not be removed, -1 when the list could not be read.
int DelLoginItem(const QString& path, LoginItemList list);

}  // namespace kc
