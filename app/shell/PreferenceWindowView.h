// The preferences window's widgets: a toolbar of checkable page items (one exclusive group) over
// a stack of the five pages, at the indexes of their tags. The general, bandwidth limit and
// account pages are built here; the file sync and backup pages are the widgets of their own
// views, handed in by the maker and owned by this window from then on. The view only shows
// PreferenceWinController's display, read again each time the controller says it changed, and
// hands the user's choices to it.
//
// A limit field counts as being edited from the user's first change until its editing ends (Return
// or the focus leaving it); its action runs then, once. While a field is being edited the display
// does not overwrite it. When the window closes, by the user or by the program, it takes the focus
// itself first: the text field of any page that had it ends its editing (editingFinished), also in
// an inactive window, so that its action runs before the window goes.
// Escape closes the window as its close box does (EscapeClosesWindow.h).
//
// Thread safety: main thread only.
#pragma once

#include <QWidget>

#include "PreferenceWinController.h"
#include "WindowPresence.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolBar;

namespace kc {

class PreferenceWindowView : public QWidget {
 public:
  // One direction's controls on the bandwidth limit page.
  struct BandLimitWidgets {
    QRadioButton* noLimit = nullptr;
    QRadioButton* limit = nullptr;
    QLineEdit* value = nullptr;
    QLabel* label = nullptr;
    bool editing = false;
  };

  PreferenceWindowView(PreferenceWinController& controller, QWidget* syncPage, QWidget* backupPage,
                       QWidget* parent = nullptr);
  ~PreferenceWindowView() override;

  // The controls, for tests.
  QToolBar* toolbar() const { return toolbar_; }
  QStackedWidget* pages() const { return pages_; }
  // The toolbar item of the page with the tag.
  QAction* toolbarItem(int tag) const;
  QCheckBox* displayDesktopMessageButton() const { return displayDesktopMessage_; }
  QCheckBox* launchAtLoginButton() const { return launchAtLogin_; }
  QCheckBox* useMonochromeMenuBarItemButton() const { return useMonochrome_; }
  QCheckBox* informationViewButton() const { return informationView_; }
  const BandLimitWidgets& download() const { return download_; }
  const BandLimitWidgets& upload() const { return upload_; }
  QLabel* accountTextField() const { return account_; }
  QLabel* deviceNameTextField() const { return deviceName_; }
  QLabel* cloudPlanTextField() const { return cloudPlan_; }
  QPushButton* changePasswordButton() const { return changePassword_; }
  QPushButton* trashButton() const { return trash_; }
  QPushButton* extFilterButton() const { return extFilter_; }

  // Shows the controller's current state (also called after each change it reports).
  void refresh();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* makeGeneralPage();
  QWidget* makeBandwidthPage();
  QWidget* makeAccountPage();
  void makeBandLimitControls(BandLimitWidgets& widgets, const QString& titleKey, QWidget* page,
                             void (PreferenceWinController::*limitAction)(int),
                             void (PreferenceWinController::*textFieldAction)(const QString&));
  // Ends the editing of the window's focused text field, whichever page holds it.
  void endEditing();
  static void showControls(BandLimitWidgets& widgets, const BandLimitControls& controls);

  PreferenceWinController& controller_;
  WindowPresence presence_;
  QToolBar* toolbar_;
  QActionGroup* toolbarGroup_;
  QList<QAction*> toolbarItems_;  // by tag
  QStackedWidget* pages_;
  QCheckBox* displayDesktopMessage_ = nullptr;
  QCheckBox* launchAtLogin_ = nullptr;
  QCheckBox* useMonochrome_ = nullptr;
  QCheckBox* informationView_ = nullptr;
  BandLimitWidgets download_;
  BandLimitWidgets upload_;
  QLabel* account_ = nullptr;
  QLabel* deviceName_ = nullptr;
  QLabel* cloudPlan_ = nullptr;
  QPushButton* changePassword_ = nullptr;
  QPushButton* trash_ = nullptr;
  QPushButton* extFilter_ = nullptr;
};

}  // namespace kc
