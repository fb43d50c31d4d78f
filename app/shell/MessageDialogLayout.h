// The layout the first-run dialogs share: a message over a row of buttons, the last one the
// default, under a window title; texts from the string table.
//
// Thread safety: main thread only.
#pragma once

#include <QList>

class QDialog;
class QPushButton;

namespace kc {

void layOutMessageDialog(QDialog& dialog, const char* titleKey, const char* messageKey,
                         const QList<QPushButton*>& buttons);

}  // namespace kc
