// Starts the application of a desktop entry on one local file through the desktop's own library
// for it (GIO's GDesktopAppInfo), as the desktop's file managers do. GIO expands the Exec line's
// field codes by the desktop entry rules and quotes the file's path for the shell wherever it
// lands, inside a quoted argument too (Exec=sh -c "app %f"), so that no file name, however it is
// spelt, is ever run as shell code; an Exec line without a file code gets the file appended.
// The application runs detached: it is not stopped with the window or the application.
//
// False, with the reason logged, when the entry cannot be read, is not an application, names a
// program that is not installed or does not start.
//
// Thread safety: any thread; nothing is shared between calls.
#pragma once

#include <QString>

namespace kc {

bool launchDesktopEntry(const QString& desktopEntryPath, const QString& filePath);

}  // namespace kc
