/*
 * Holds the result rows and answers the table's cell queries; new rows are stored before the
 * reload, which reads them back.
 */
#include "ResultWinController.h"

namespace kc {

void ResultWinController::setResultList(QList<BackupResult> rows) {
  resultList_ = std::move(rows);
  if (reload_) reload_();
}

QString ResultWinController::objectValue(const QString& column, int row) const {
  // With two rows, row 2 or -1 gives an empty string.
  if (row < 0 || row >= resultList_.size()) return {};
  if (column == QLatin1String("typeColumn")) return resultList_[row].type;
  if (column == QLatin1String("resultColumn")) return resultList_[row].result;
  return {};
}

}  // namespace kc
