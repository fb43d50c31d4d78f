// The result dialog at the end of a settings restore or a backup download: one row per item, its
// type ("typeColumn": the setting type's title, with the application's name in brackets where the
// item belongs to one) and its result ("resultColumn"), and OK. The view (RestoreResultDialog)
// installs itself as the session and reads the rows whenever they change.
//
// Thread safety: main thread only.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "DialogController.h"

namespace kc {

struct RestoreResultRow {
  QString type;
  QString result;
  bool operator==(const RestoreResultRow&) const = default;
};

class RestoreResultWinController : public DialogController {
 public:
  const QList<RestoreResultRow>& resultList() const { return resultList_; }
  // Replaces the rows and reloads the table.
  void setResultList(QList<RestoreResultRow> rows) {
    resultList_ = std::move(rows);
    if (reload_) reload_();
  }
  // The cell of a row: "typeColumn" its type, "resultColumn" its result, any other column "".
  QString objectValue(const QString& column, int row) const {
    if (row < 0 || row >= resultList_.size()) return {};
    if (column == QLatin1String("typeColumn")) return resultList_[row].type;
    if (column == QLatin1String("resultColumn")) return resultList_[row].result;
    return {};
  }

  // Shows the dialog until OK.
  int showDialog() { return runSession(); }
  void okButtonAction() { finish(1); }

  // The view's table reload; empty removes it.
  void setReload(std::function<void()> reload) { reload_ = std::move(reload); }

 private:
  QList<RestoreResultRow> resultList_;
  std::function<void()> reload_;
};

}  // namespace kc
