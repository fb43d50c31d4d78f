#include "ClientVersionOrder.h"

#include <QCollator>
#include <QLocale>

namespace kc {

bool offersClientUpdate(const QString& offered, const QString& running) {
  // A fixed locale: the order of versions must not depend on the user's language.
  QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseSensitive);
  return collator.compare(offered, running) >= 0;
}

}  // namespace kc
