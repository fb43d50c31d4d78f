// The selection a name edit starts with: the name without its extension, so that typing replaces
// the name and keeps the kind of the file. "report.final.pdf" starts with "report.final"
// selected; a name without an extension ("Photos") or one whose only dot leads it (".profile")
// is selected whole. Every editor of a cloud item's name starts so: the list's name cell and the
// icon view's rename field.
//
// Thread safety: selectionLength() any thread; selectWithoutExtension() on the editor's thread.
#pragma once

#include <QString>

class QLineEdit;

namespace kc::FileTextFieldCell {

// The length of the name without its extension (the text from its last dot on, unless that dot
// begins the name).
qsizetype selectionLength(const QString& name);

// Selects the editor's text from its start up to the extension.
void selectWithoutExtension(QLineEdit& editor);

}  // namespace kc::FileTextFieldCell
