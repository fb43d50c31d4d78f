// The name of a new folder: `base` itself when no existing name equals it regardless of letter
// case, else "%@ (%lu)" with `base` and the first number from 2 up whose name is free in the same
// way. Each candidate is looked for in the whole list again.
//
// Thread safety: a pure function; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace kc {

QString newFolderName(const QStringList& existingNames, const QString& base);

}  // namespace kc
