/*
 * Draws the preferences window from the controller's state and turns user input into controller
 * actions. Control runs in a circle: a widget's signal calls an action, the action changes the
 * state and calls the update hook, and refresh() copies the state back into the widgets. A page's
 * tag is at once its index in the table of looks, in the list of toolbar actions and in the page
 * stack, so these orders must agree. Text being typed into a bandwidth field is the one thing kept
 * here, marked by an editing flag until the edit ends. The controller must outlive the window,
 * whose destructor still calls it.
 */
#include "PreferenceWindowView.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

#include "Bundle.h"
#include "EscapeClosesWindow.h"

namespace kc {
namespace {

// Each page's toolbar label and the style's icon that stands for it.
struct ToolbarItemLook {
  const char* labelKey;
  QStyle::StandardPixmap icon;
};
// Indexed by page tag in the constructor, so the rows must stay in the order of PreferenceTag,
// with one row for each tag.
constexpr ToolbarItemLook kToolbarItemLooks[] = {
    {"generalToolbarItemLabel", QStyle::SP_ComputerIcon},
    {"fileSyncToolbarItemLabel", QStyle::SP_BrowserReload},
    {"backupToolbarItemLabel", QStyle::SP_DialogSaveButton},
    {"bandWidthLimitToolbarItemLabel", QStyle::SP_DriveNetIcon},
    {"accountToolbarItemLabel", QStyle::SP_DirHomeIcon},
};

constexpr int kToolbarIconSize = 32;

// The style's icon at the toolbar's size: some come in smaller sizes only.
QIcon toolbarIcon(const QStyle& style, QStyle::StandardPixmap which) {
  const QPixmap pixmap = style.standardIcon(which).pixmap(kToolbarIconSize, kToolbarIconSize);
  // An icon that comes back 16 pixels wide is enlarged to 32; one that is already 32 wide is used
  // unscaled.
  if (pixmap.width() >= kToolbarIconSize) return QIcon(pixmap);
  return QIcon(
      pixmap.scaled(kToolbarIconSize, kToolbarIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Connects clicked and not toggled: clicked comes from the user, while toggled would also fire
// when refresh() sets the box and would send the state back to the controller.
QCheckBox* checkBox(const char* titleKey, QWidget* page, std::function<void(bool)> action) {
  auto* box = new QCheckBox(localized(QLatin1String(titleKey)), page);
  QObject::connect(box, &QCheckBox::clicked, page, std::move(action));
  return box;
}

}  // namespace

PreferenceWindowView::PreferenceWindowView(PreferenceWinController& controller, QWidget* syncPage,
                                           QWidget* backupPage, QWidget* parent)
    : QWidget(parent, Qt::Window),
      controller_(controller),
      toolbar_(new QToolBar(this)),
      toolbarGroup_(new QActionGroup(this)),
      pages_(new QStackedWidget(this)) {
  closeOnEscape(*this);
  setWindowTitle(localized("preferenceWindowTitle"));
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  toolbar_->setMovable(false);
  toolbar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
  toolbarGroup_->setExclusive(true);
  // An action is made for every page, including those the account leaves out; refresh() decides
  // which of them the toolbar shows. The triggered signal is not sent by setChecked(), so marking
  // the current item does not select it again.
  for (int tag = kGeneralTag; tag <= kAccountTag; ++tag) {
    const ToolbarItemLook& look = kToolbarItemLooks[tag];
    auto* item = new QAction(toolbarIcon(*style(), look.icon), localized(QLatin1String(look.labelKey)), this);
    item->setObjectName(preferenceToolbarItemIdentifier(tag));
    item->setCheckable(true);
    toolbarGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, tag] { controller_.toolbarItemAction(tag); });
    toolbarItems_.append(item);
  }

  // Inserted in rising tag order so that each page's index equals its tag; an index beyond the end
  // would just append. The stack becomes the parent of the file sync and backup pages passed in.
  pages_->insertWidget(kGeneralTag, makeGeneralPage());
  pages_->insertWidget(kFileSyncTag, syncPage);
  pages_->insertWidget(kBackupTag, backupPage);
  pages_->insertWidget(kBandWidthLimitTag, makeBandwidthPage());
  pages_->insertWidget(kAccountTag, makeAccountPage());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolbar_);
  layout->addWidget(pages_, 1);
  resize(600, 460);

  // Both hooks hold a guarded pointer, so a call after the window is gone does nothing.
  controller_.setEndEditing([view = QPointer<PreferenceWindowView>(this)] {
    if (view) view->endEditing();
  });
  controller_.setViewUpdate([view = QPointer<PreferenceWindowView>(this)] {
    if (view) view->refresh();
  });
  // The controller may have been loaded before the hooks were set, so its present state is fetched
  // once here.
  refresh();
}

// Takes both hooks back, which leaves the controller usable without a view.
PreferenceWindowView::~PreferenceWindowView() {
  controller_.setViewUpdate({});
  controller_.setEndEditing({});
}

QWidget* PreferenceWindowView::makeGeneralPage() {
  auto* page = new QWidget(pages_);
  displayDesktopMessage_ = checkBox("displayDesktopMessageButtonTitle", page,
                                    [this](bool on) { controller_.displayDesktopButtonAction(on); });
  launchAtLogin_ = checkBox("launchAtLoginButtonTitle", page,
                            [this](bool on) { controller_.launchAtLoginButtonAction(on); });
  useMonochrome_ = checkBox("useMonochromeIconButtonTitle", page,
                            [this](bool on) { controller_.monochromeMenuBarItemButtonAction(on); });
  informationView_ = checkBox("informationViewButtonTitle", page,
                              [this](bool on) { controller_.informationViewButtonAction(on); });
  auto* layout = new QVBoxLayout(page);
  for (QCheckBox* box : {launchAtLogin_, displayDesktopMessage_, informationView_, useMonochrome_})
    layout->addWidget(box);
  layout->addStretch();
  return page;
}

// Builds one direction's group box; the two member pointers decide which direction its signals
// reach. The lambdas keep a reference to widgets, so it must live as long as the window, and page
// must already have a layout, since the box is added to it at the end.
void PreferenceWindowView::makeBandLimitControls(
    BandLimitWidgets& widgets, const QString& titleKey, QWidget* page,
    void (PreferenceWinController::*limitAction)(int),
    void (PreferenceWinController::*textFieldAction)(const QString&)) {
  auto* box = new QGroupBox(localized(titleKey), page);
  widgets.noLimit = new QRadioButton(localized("noBandLimitRadioTitle"), box);
  widgets.limit = new QRadioButton(localized("bandLimitRadioTitle"), box);
  widgets.value = new QLineEdit(box);
  widgets.value->setMaximumWidth(100);
  widgets.label = new QLabel(box);
  connect(widgets.noLimit, &QRadioButton::clicked, this,
          [this, limitAction] { (controller_.*limitAction)(BandLimitControls::kNoLimitTag); });
  connect(widgets.limit, &QRadioButton::clicked, this,
          [this, limitAction] { (controller_.*limitAction)(BandLimitControls::kLimitTag); });
  // Sent for the user's typing but not for setText(), so a refresh never marks the field as being
  // edited.
  connect(widgets.value, &QLineEdit::textEdited, this, [&widgets] { widgets.editing = true; });
  connect(widgets.value, &QLineEdit::editingFinished, this, [this, &widgets, textFieldAction] {
    // Return and the later loss of focus both send editingFinished. The flag lets the first
    // through and stops the second, and a field nobody typed in never runs its action.
    if (!widgets.editing) return;
    // Cleared before the action runs, because showControls() leaves a field alone while the flag
    // is set. If 63 is refused where 64 is the lowest limit, the refresh can then put the stored
    // value back.
    widgets.editing = false;
    (controller_.*textFieldAction)(widgets.value->text());
  });

  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(widgets.limit);
  valueRow->addWidget(widgets.value);
  valueRow->addWidget(widgets.label, 1);
  auto* layout = new QVBoxLayout(box);
  layout->addWidget(widgets.noLimit);
  layout->addLayout(valueRow);
  page->layout()->addWidget(box);
}

QWidget* PreferenceWindowView::makeBandwidthPage() {
  auto* page = new QWidget(pages_);
  // The layout must exist before the two calls below, which add their boxes to it.
  auto* layout = new QVBoxLayout(page);
  makeBandLimitControls(download_, QStringLiteral("downloadBandLimitTitle"), page,
                        &PreferenceWinController::downloadLimitAction,
                        &PreferenceWinController::downloadLimitTextFieldAction);
  makeBandLimitControls(upload_, QStringLiteral("uploadBandLimitTitle"), page,
                        &PreferenceWinController::uploadLimitAction,
                        &PreferenceWinController::uploadLimitTextFieldAction);
  layout->addStretch();
  return page;
}

QWidget* PreferenceWindowView::makeAccountPage() {
  auto* page = new QWidget(pages_);
  account_ = new QLabel(page);
  deviceName_ = new QLabel(page);
  cloudPlan_ = new QLabel(page);
  // The service's texts, shown as they are: a plan name with markup draws no markup.
  for (QLabel* field : {account_, deviceName_, cloudPlan_}) {
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  auto* fields = new QFormLayout;
  fields->addRow(localized("accountLoginIDLabel"), account_);
  fields->addRow(localized("accountDeviceNameLabel"), deviceName_);
  fields->addRow(localized("accountCloudPlanLabel"), cloudPlan_);

  changePassword_ = new QPushButton(localized("changePasswordButtonTitle"), page);
  trash_ = new QPushButton(localized("trashButtonTitle"), page);
  extFilter_ = new QPushButton(localized("extFilterButtonTitle"), page);
  connect(changePassword_, &QPushButton::clicked, this, [this] { controller_.changePasswordButtonAction(); });
  connect(trash_, &QPushButton::clicked, this, [this] { controller_.trashButtonAction(); });
  connect(extFilter_, &QPushButton::clicked, this, [this] { controller_.extFilterButtonAction(); });
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {changePassword_, trash_, extFilter_}) buttons->addWidget(button);
  buttons->addStretch();

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(fields);
  layout->addSpacing(12);
  layout->addLayout(buttons);
  layout->addStretch();
  return page;
}

// A tag outside the list gives a null pointer instead of failing.
QAction* PreferenceWindowView::toolbarItem(int tag) const { return toolbarItems_.value(tag); }

void PreferenceWindowView::endEditing() {
  // The window remembers its focus widget even while it is inactive, so an edit in progress is
  // found then too. This covers a line edit on any page, including the two pages passed in.
  auto* const field = qobject_cast<QLineEdit*>(focusWidget());
  if (!field) return;
  // The window takes the focus. In the active window the field's focus-out ends its editing; an
  // inactive window sends no focus event, so its editing is ended here.
  const bool focusOutComes = field->hasFocus();
  setFocus(Qt::OtherFocusReason);
  if (!focusOutComes) emit field->editingFinished();
}

void PreferenceWindowView::showControls(BandLimitWidgets& widgets, const BandLimitControls& controls) {
  // The checked radio of an exclusive pair cannot be unchecked directly. Going from tag 1 to tag
  // 2, the first call has no effect and the second, by checking the other button, clears it.
  widgets.noLimit->setChecked(controls.selectedTag == BandLimitControls::kNoLimitTag);
  widgets.limit->setChecked(controls.selectedTag == BandLimitControls::kLimitTag);
  // A refresh can come from an unrelated action while the user is typing; the unfinished text is
  // kept.
  if (!widgets.editing) widgets.value->setText(controls.value);
  widgets.label->setText(controls.label);
  for (QWidget* control : {static_cast<QWidget*>(widgets.noLimit), static_cast<QWidget*>(widgets.limit),
                           static_cast<QWidget*>(widgets.value)})
    control->setEnabled(controls.enabled);
}

void PreferenceWindowView::refresh() {
  const PreferenceWinController::View& state = controller_.view();
  const PreferenceWinDisplay& display = state.display;

  // Rebuilt only when the pages change: a refresh may come from a click on one of its items.
  QList<QAction*> shownItems;
  for (const int tag : display.toolbarTags) shownItems.append(toolbarItems_[tag]);
  if (toolbar_->actions() != shownItems) {
    // Only takes the actions off the toolbar. They belong to the window, so a page left out now
    // can return at a later rebuild.
    toolbar_->clear();
    toolbar_->addActions(shownItems);
    // The toolbar takes no keyboard focus: Ctrl+1 to Ctrl+9 choose its items in the order shown.
    for (QAction* item : std::as_const(toolbarItems_)) item->setShortcut({});
    // Shortcuts go by position and not by tag: with tags {0, 2, 3, 4} shown, Ctrl+2 chooses
    // backup. All of them were cleared just before, so no hidden item keeps a key that another now
    // has.
    for (int index = 0; index < shownItems.size() && index < 9; ++index)
      shownItems[index]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)));
  }
  // The exclusive group unchecks the item that was marked before.
  toolbarItems_[display.selectedTag]->setChecked(true);
  pages_->setCurrentIndex(display.selectedTag);

  displayDesktopMessage_->setChecked(display.displayDesktopMessage);
  launchAtLogin_->setChecked(display.launchAtLogin);
  useMonochrome_->setChecked(display.useMonochromeIcon);
  informationView_->setChecked(display.informationView);

  showControls(download_, display.download);
  showControls(upload_, display.upload);

  account_->setText(display.account);
  deviceName_->setText(display.deviceName);
  cloudPlan_->setText(display.cloudPlan);

  // Comes last, so the widgets already hold the new values when the window is shown or raised.
  presence_.follow(*this, state.visible, state.raiseCount);
}

void PreferenceWindowView::closeEvent(QCloseEvent* event) {
  event->accept();
  // The result is not needed, as it is always true. This ends any edit and marks the window as
  // closed; if the program closed it first, the controller returns without doing anything.
  controller_.windowShouldClose();
}

}  // namespace kc
