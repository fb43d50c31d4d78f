// The command that a desktop entry's Exec line runs to open one local file, by the desktop entry
// rules: the string escapes of the file first ("\s", "\n", "\t", "\r", "\\"; any other backslash
// stays for the next step), then the line splits into arguments at unquoted blanks, where double
// quotes group an argument and, inside them, a backslash makes the next of ", `, $ and \ literal.
// Then the field codes: %f and %F become the file's path, %u and %U its file URL, %% a "%"; the
// other codes (%i, %c, %k and the deprecated ones) are dropped, and an argument that held only
// dropped codes goes with them. A line with no file code gets the path as its last argument, so
// the file is never lost on the way.
//
// The result is the program followed by its arguments; nothing for a line that is empty or whose
// quote is never closed.
//
// Thread safety: stateless; any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kc {

std::optional<QStringList> desktopEntryCommand(const QString& exec, const QString& filePath);

}  // namespace kc
