// "route.json", the index of one backup run, in its run folder: a JSON object with one member per
// setting type the run was asked for, named by the type's folder key, whose value lists the names
// of the item folders the run made of that type (an empty array when it made none):
//
//   { "browser_bookmark": ["20240131235959_a_1100_Chrome_120.0", ...], "desktop": [], ... }
//
// The items lie in the cloud and in the local settings tree under import/{folder key}/{name}.
// Whoever removes or restores items by it reads it through read(), which accepts only what can
// name such a folder: a known folder key and a name that is one path component.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "Error.h"

namespace kc::KCRouteFile {

// Folder key -> item folder names.
using Route = QMap<QString, QStringList>;

// True for a name that is exactly one path component: not empty, not "." or "..", and without
// "/", "\" or NUL.
bool isSinglePathComponent(const QString& name);

// The route of a run: for each type of the export list and then of the backup list, its folder
// key with the last components of those item folder paths whose parent folder is named by the
// key, in the order of `itemPaths`. Nullopt when a type has no folder key.
std::optional<Route> routeWithItemPaths(const QList<int>& exportSettingTypes,
                                        const QList<int>& backupSettingTypes, const QStringList& itemPaths);

// Writes the route pretty-printed as UTF-8; false, with the failure logged, when it cannot be.
bool write(const Route& route, const QString& path);

// The route in the file, or the error of a file that cannot be read or holds no JSON object
// (settings error 2 or 7). Members whose key is not a folder key, values that are not arrays and names that
// are not texts of one path component are left out, each with a log line.
Result<Route> read(const QString& path);

}  // namespace kc::KCRouteFile
