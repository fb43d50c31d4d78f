/*
 * Fills a dialog from two string-table keys and the caller's buttons, and connects none of their
 * clicks.
 */
#include "MessageDialogLayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Bundle.h"

namespace kc {

void layOutMessageDialog(QDialog& dialog, const char* titleKey, const char* messageKey,
                         const QList<QPushButton*>& buttons) {
  const Bundle& bundle = Bundle::mainBundle();
  dialog.setWindowTitle(bundle.localizedString(QLatin1String(titleKey)));
  auto* message = new QLabel(bundle.localizedString(QLatin1String(messageKey)), &dialog);
  // Keeps QLabel from detecting rich text, so markup characters in the message show literally.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setMinimumWidth(360);

  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* button : buttons) row->addWidget(button);
  if (!buttons.isEmpty()) buttons.last()->setDefault(true);

  // Installing the layout on the dialog also makes the dialog the parent, and so the owner, of the
  // row's buttons.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(message);
  layout->addLayout(row);
}

}  // namespace kc
