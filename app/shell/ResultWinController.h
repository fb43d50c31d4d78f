// The result dialog at the end of a manual settings backup, a settings restore or a backup
// download: one row per item, its "type" (the item, with its application's name in brackets where
// it belongs to one) in "typeColumn" and its "result" in "resultColumn", and OK. The view
// (ResultDialog) installs itself as the session and reads the rows whenever they change.
//
// Thread safety: main thread only.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "DialogController.h"
#include "backup/BackupManager.h"

namespace kc {

class ResultWinController : public DialogController {
 public:
  const QList<BackupResult>& resultList() const { return resultList_; }
  // Replaces the rows and reloads the table.
  void setResultList(QList<BackupResult> rows);
  int numberOfRows() const { return int(resultList_.size()); }
  // The cell of a row: "typeColumn" its type, "resultColumn" its result, any other column "".
  QString objectValue(const QString& column, int row) const;

  // Shows the dialog until OK.
  int showDialog() { return runSession(); }
  void okButtonAction() { finish(1); }

  // The view's table reload; empty removes it.
  void setReload(std::function<void()> reload) { reload_ = std::move(reload); }

 private:
  QList<BackupResult> resultList_;
  std::function<void()> reload_;
};

}  // namespace kc
