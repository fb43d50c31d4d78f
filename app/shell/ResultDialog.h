// The result dialog of a manual settings backup, a settings restore and a backup download, a thin
// view over its ResultWinController: the result table (type, result) and OK (the close box presses
// OK). Each cell shows its whole text, wrapped in a row as tall as it needs, and as its tooltip. It installs
// itself as its controller's session. The window's title and its columns' titles are the run's own
// (ResultDialogTitles).
//
// Thread safety: main thread only.
#pragma once

#include "ModalDialog.h"
#include "ResultWinController.h"

class QPushButton;
class QTableWidget;

namespace kc {

struct ResultDialogTitles {
  const char* window;
  const char* typeColumn;
  const char* resultColumn;
};

inline constexpr ResultDialogTitles kBackupResultTitles{
    "backupResultWindowTitle", "backupResultTypeColumnTitle", "backupResultResultColumnTitle"};
inline constexpr ResultDialogTitles kRestoreResultTitles{
    "restoreResultWindowTitle", "restoreResultTypeColumnTitle", "restoreResultResultColumnTitle"};

class ResultDialog : public ModalDialog {
 public:
  ResultDialog(ResultWinController& controller, const ResultDialogTitles& titles, QWidget* parent = nullptr);
  ~ResultDialog() override;

  QTableWidget* tableView() const { return tableView_; }
  QPushButton* okButton() const { return okButton_; }

  // Fills the table from the controller's rows.
  void reloadData();
  void reject() override;

 private:
  ResultWinController& controller_;
  QTableWidget* tableView_;
  QPushButton* okButton_;
};

}  // namespace kc
