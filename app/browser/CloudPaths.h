// Cloud path arithmetic for the file operations, by path components: "/A/B" lies below "/A" but
// "/AB" does not. A trailing slash is ignored wherever a path is compared ("/A/" is "/A"; "/" is
// the root).
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

namespace kc {

// The folder's path joined with a name ("/" joins without a second slash).
QString cloudPathJoining(const QString& folderPath, const QString& name);
// The last component of the path (the whole path when it has no slash).
QString cloudPathLastComponent(const QString& path);
// The path without its last component: "/a/b" -> "/a", "/a" -> "/".
QString cloudPathParent(const QString& path);
// Whether `path` is `ancestor` itself or lies below it.
bool isCloudPathSameOrBelow(const QString& path, const QString& ancestor);
// Whether `path` is a child of `folder` (lies right in it).
bool isCloudPathDirectlyIn(const QString& path, const QString& folder);

}  // namespace kc
