// The import window's widgets: a toolbar with the import action, the outline of devices (with
// their icons) and their kinds, the pages "init" and one table per kind (a radio column whose
// button group chooses the item, then date, kind, application and version, sorted by a click on
// a header; Space on a row selects it and presses its button), and the preview of the selected
// row's report page. Ctrl+I is the import action's shortcut; Escape closes the window as its
// close box does. The preview is a text browser that runs no script, loads nothing the page names
// and follows no link: a clicked link goes to the controller. The view only shows
// ImportWinController's display, read again each time the controller says it changed, and hands
// the user's choices to it; what the view itself sets in the controls is not sent back.
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>

#include "ImportWinController.h"
#include "WindowPresence.h"

class QAction;
class QButtonGroup;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;

namespace kc {

class MessageBrowser;

class ImportWindowView : public QWidget {
 public:
  explicit ImportWindowView(ImportWinController& controller, QWidget* parent = nullptr);
  ~ImportWindowView() override;

  // The controls, for tests.
  QTreeWidget* deviceOutline() const { return outline_; }
  QStackedWidget* tabs() const { return tabs_; }
  // The table of a kind (tab identifier) and its radio column's buttons.
  QTableWidget* table(const QString& kindKey) const;
  QButtonGroup* radioGroup(const QString& kindKey) const;
  MessageBrowser* preview() const { return preview_; }
  QAction* importAction() const { return importAction_; }
  // The identifier of the page shown: "init" or a kind's.
  QString shownTab() const;

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct KindPage {
    QString key;
    QTableWidget* table;
    QButtonGroup* radios;
  };

  void refreshOutline();
  void refreshTable(const KindPage& page, const ImportKindTable& shown);
  void outlineSelectionChanged();

  ImportWinController& controller_;
  WindowPresence presence_;
  QAction* importAction_;
  QTreeWidget* outline_;
  QStackedWidget* tabs_;
  QList<KindPage> pages_;
  MessageBrowser* preview_;
  QList<ImportDeviceNode> shownDevices_;
  QString shownPage_;
};

}  // namespace kc
