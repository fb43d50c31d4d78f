/*
 * Finds where a name's extension begins and selects the text before it.
 */
#include "FileTextFieldCell.h"

#include <QLineEdit>

namespace kc::FileTextFieldCell {

qsizetype selectionLength(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // No dot (-1) and a leading dot (0) both give the whole length.
  return dot > 0 ? dot : name.size();
}

void selectWithoutExtension(QLineEdit& editor) {
  editor.setSelection(0, int(selectionLength(editor.text())));
}

}  // namespace kc::FileTextFieldCell
