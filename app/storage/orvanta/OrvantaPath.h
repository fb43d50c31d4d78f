// Cloud path texts as the engine's storage backend takes them apart: '/'-separated, absolute
// when they start with '/'. Stateless; callable from any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace kc::OrvantaPath {

// The components in order: "/" first for an absolute path, then each name; a trailing '/' adds
// a last "/". "" has none; "/" has just "/".
QStringList pathComponents(const QString& path);
// The path without its last name: "/a/b" -> "/a", "/a" -> "/", "a" -> "".
QString parentPath(const QString& path);
// The last name: "/a/b/" -> "b", "/" -> "/".
QString lastName(const QString& path);
// The name appended with one '/' between them (none added after a folder ending in '/').
QString join(const QString& folder, const QString& name);
// The text after the name's last '.', when that dot is neither its first nor its last character.
QString extension(const QString& name);

}  // namespace kc::OrvantaPath
