// The rules that enable a cloud file window's commands, by what the window shows, and the items of
// its toolbar by the account's base settings.
#include "MenuRules.h"

#include <gtest/gtest.h>

#include <set>

#include "QtTestPrinters.h"
#include "ToolbarItemIdentifiers.h"

namespace kc {
namespace {

// The commands whose enabling depends on the location and the selection.
constexpr WindowCommand kSelectionCommands[] = {
    WindowCommand::NewFolder, WindowCommand::Open,     WindowCommand::OpenWith,   WindowCommand::Download,
    WindowCommand::Upload,    WindowCommand::Property, WindowCommand::SharedLink, WindowCommand::Cut,
    WindowCommand::Paste,     WindowCommand::Rename,   WindowCommand::Delete,     WindowCommand::Restore,
    WindowCommand::Shred,     WindowCommand::ShredAll, WindowCommand::Up,
};

// The base that the helpers below modify. Children are derived from the selection, so folder(0) is
// an empty folder and any selected row means that the location holds items.
MenuContext folder(int selectedRows, bool selectedFile = false) {
  MenuContext c;
  c.locationShown = true;
  c.locationHasParent = true;
  c.locationHasChildren = selectedRows > 0;
  c.selectedRows = selectedRows;
  c.selectedFile = selectedFile;
  return c;
}

// Takes and returns the context by value, so that the helpers nest: withCutItems(search(folder(1,
// true))) builds up one context and shares nothing between cases.
MenuContext withCutItems(MenuContext c) {
  c.cutItems = true;
  return c;
}

// Leaves locationHasParent true as folder() set it, so that a disabled Up proves the rule looks at
// the search flag.
MenuContext search(MenuContext c) {
  c.searchLocation = true;
  return c;
}

// Drops the parent, as there is nothing above the top; this is what disables Up here.
MenuContext top(MenuContext c) {
  c.topLocation = true;
  c.locationHasParent = false;
  return c;
}

// Sets one of the two flags and leaves the other: selectionBusy by default, locationBusy for work
// on the whole location.
MenuContext busy(MenuContext c, bool wholeLocation = false) {
  (wholeLocation ? c.locationBusy : c.selectionBusy) = true;
  return c;
}

// Sets the trash flag and leaves the search flag alone, so trash(search(...)) is a search in the
// trash.
MenuContext trash(MenuContext c) {
  c.trashLocation = true;
  c.locationHasParent = false;
  return c;
}

TEST(MenuRulesTest, TheLocationAndTheSelectionEnableTheCommands) {
  using W = WindowCommand;
  // Each set is complete for kSelectionCommands: a command left out must be disabled. For two rows
  // in a trash search, someRows and inTrash enable Restore and Shred, the items enable ShredAll,
  // and Property fails as it needs exactly one row. While the trash is being emptied, locationBusy
  // blocks those three, and its single selected row leaves only Property.
  const struct {
    const char* name;
    MenuContext context;
    std::set<WindowCommand> enabled;
  } cases[] = {
      {"nothing shown", MenuContext{}, {}},
      {"an empty folder", folder(0), {W::NewFolder, W::Upload, W::Up}},
      {"an empty folder, something cut", withCutItems(folder(0)), {W::NewFolder, W::Upload, W::Paste, W::Up}},
      {"one file in a folder",
       folder(1, true),
       {W::NewFolder, W::Open, W::OpenWith, W::Download, W::Upload, W::Property, W::SharedLink, W::Cut,
        W::Rename, W::Delete, W::ShredAll, W::Up}},
      {"one folder in a folder",
       folder(1),
       {W::NewFolder, W::Open, W::Download, W::Upload, W::Property, W::SharedLink, W::Cut, W::Rename,
        W::Delete, W::ShredAll, W::Up}},
      {"two rows in a folder",
       withCutItems(folder(2)),
       {W::NewFolder, W::Download, W::Upload, W::Cut, W::Paste, W::Delete, W::ShredAll, W::Up}},
      // A search is no folder: nothing is made or pasted into it, its names are not edited, and it
      // has no parent to go up to.
      {"one file in a search",
       withCutItems(search(folder(1, true))),
       {W::Open, W::OpenWith, W::Download, W::Property, W::SharedLink, W::Cut, W::Delete, W::ShredAll}},
      // The top of the cloud shows the sidebar's roots: nothing is made or pasted into it, and its
      // rows are opened, downloaded and shown, but neither cut, renamed nor deleted.
      {"one root at the top",
       withCutItems(top(folder(1))),
       {W::Open, W::Download, W::Property, W::SharedLink, W::ShredAll}},
      {"two roots at the top", withCutItems(top(folder(2))), {W::Download, W::ShredAll}},
      // Only trash entries are restored or shredded, and none is opened with an application.
      {"one file in the trash",
       withCutItems(trash(folder(1, true))),
       {W::Property, W::Restore, W::Shred, W::ShredAll}},
      {"two rows in a trash search", trash(search(folder(2))), {W::Restore, W::Shred, W::ShredAll}},
      {"the empty trash", trash(folder(0)), {}},
      // A file command still runs on a selected item: only what does not act on it stays.
      {"one busy file in a folder",
       withCutItems(busy(folder(1, true))),
       {W::NewFolder, W::Upload, W::Property, W::Paste, W::ShredAll, W::Up}},
      {"two busy rows in the trash", busy(trash(folder(2))), {W::ShredAll}},
      {"the trash being emptied", busy(trash(folder(1, true)), true), {W::Property}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Checks the commands left out of the set as well as those in it. The command is printed as
    // its number, its place in the enum.
    for (WindowCommand command : kSelectionCommands)
      EXPECT_EQ(menuRule(command, c.context).enabled, c.enabled.contains(command)) << int(command);
  }
}

// The default context shows no location and selects nothing, so the two history flags alone must
// decide.
TEST(MenuRulesTest, TheHistoryEnablesBackAndForward) {
  MenuContext c;
  EXPECT_FALSE(menuRule(WindowCommand::Back, c).enabled);
  EXPECT_FALSE(menuRule(WindowCommand::Forward, c).enabled);
  c.canGoBack = true;
  c.canGoForward = true;
  EXPECT_TRUE(menuRule(WindowCommand::Back, c).enabled);
  EXPECT_TRUE(menuRule(WindowCommand::Forward, c).enabled);
}

// Neither context shows a location, so the marks and the enabling must not depend on one.
TEST(MenuRulesTest, TheViewCommandsCarryTheViewsStateAndStayEnabled) {
  MenuContext shown;
  // Only these two need setting: the columns and bars are shown by default, while the icon view
  // and the preview are off.
  shown.iconView = true;
  shown.previewShown = true;
  MenuContext hidden;
  // The icon view and the preview stay at their default of false, which makes this the opposite of
  // the first context in every flag that the table below checks.
  hidden.sizeColumnShown = hidden.kindColumnShown = hidden.modDateColumnShown = false;
  hidden.toolbarShown = hidden.addressbarShown = false;
  // ListView runs against the others because its mark is set when the icon view is off.
  const struct {
    WindowCommand command;
    bool checkedWhenShown;
    bool checkedWhenHidden;
  } cases[] = {
      {WindowCommand::IconView, true, false},
      {WindowCommand::ListView, false, true},
      {WindowCommand::ListViewOptionSize, true, false},
      {WindowCommand::ListViewOptionKind, true, false},
      {WindowCommand::ListViewOptionModDate, true, false},
      {WindowCommand::Toolbar, true, false},
      {WindowCommand::Addressbar, true, false},
      {WindowCommand::Preview, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.command));
    // An empty optional equals neither true nor false, so this also fails for a rule that sets no
    // mark.
    EXPECT_EQ(menuRule(c.command, shown).checked, c.checkedWhenShown);
    EXPECT_EQ(menuRule(c.command, hidden).checked, c.checkedWhenHidden);
    EXPECT_TRUE(menuRule(c.command, hidden).enabled);
  }
  // The title names what the command will do, so a shown preview gives the hide title.
  EXPECT_EQ(menuRule(WindowCommand::PreviewShowHide, shown).titleKey, "hidePreviewMenuTitle");
  EXPECT_EQ(menuRule(WindowCommand::PreviewShowHide, hidden).titleKey, "showPreviewMenuTitle");
  // Compares the whole state, so a stray mark, title or hidden flag fails too. PreviewShowHide
  // could not join this list, as it sets a title key.
  for (WindowCommand always : {WindowCommand::NewWindow, WindowCommand::Reload, WindowCommand::NameOrder})
    EXPECT_EQ(menuRule(always, MenuContext{}), CommandState{}) << int(always);
}

// Visibility and enabling are checked apart: the setting moves only the first, the selection only
// the second.
TEST(MenuRulesTest, TheSharedLinkShowsOnlyWhereTheAccountEnablesIt) {
  MenuContext c = folder(1, true);
  EXPECT_FALSE(menuRule(WindowCommand::SharedLink, c).visible);
  c.sharedLinkEnabled = true;
  EXPECT_TRUE(menuRule(WindowCommand::SharedLink, c).visible);
  EXPECT_TRUE(menuRule(WindowCommand::SharedLink, c).enabled);
  // Two rows make oneRow false and so disable the command, but it must stay visible.
  c.selectedRows = 2;
  EXPECT_FALSE(menuRule(WindowCommand::SharedLink, c).enabled);
  EXPECT_TRUE(menuRule(WindowCommand::SharedLink, c).visible);
}

TEST(ToolbarItemIdentifiersTest, TheBaseSettingsTakeTheirItemsAway) {
  // The full default list in its expected order; the order counts, as whole lists are compared.
  const QStringList all = {"prevToolbarItem",       "nextToolbarItem",
                           "upToolbarItem",         "syncStartToolbarItem",
                           "syncStatusToolbarItem", "downloadToolbarItem",
                           "uploadToolbarItem",     "iconTypeToolbarItem",
                           "messageToolbarItem",    "deviceInfoToolbarItem",
                           "settingToolbarItem",    "backupStatusToolbarItem",
                           "terminateToolbarItem",  "NSToolbarFlexibleSpaceItem",
                           "preferenceToolbarItem"};
  // Only the value "disable" takes items away: an absent key, "default_on" and an empty value all
  // keep them. In the last case "sync" is disabled as well and removes nothing beyond what the
  // other three settings do.
  const struct {
    BaseSettingMap settings;
    QStringList missing;
  } cases[] = {
      {{}, {}},
      {{{"file_sync", "enable"}, {"notice", "default_on"}, {"configuration", ""}}, {}},
      {{{"file_sync", "disable"}}, {"syncStartToolbarItem", "syncStatusToolbarItem"}},
      {{{"notice", "disable"}}, {"messageToolbarItem"}},
      {{{"configuration", "disable"}}, {"settingToolbarItem", "backupStatusToolbarItem"}},
      {{{"file_sync", "disable"}, {"notice", "disable"}, {"configuration", "disable"}, {"sync", "disable"}},
       {"syncStartToolbarItem", "syncStatusToolbarItem", "messageToolbarItem", "settingToolbarItem",
        "backupStatusToolbarItem"}},
  };
  for (const auto& c : cases) {
    // Names the case by its setting keys; the case without settings gets an empty label.
    SCOPED_TRACE(c.settings.keys().join(',').toStdString());
    QStringList expected = all;
    // Taking items out of the full list keeps the order of the rest, so the comparison also proves
    // that no gap or reordering appears.
    for (const QString& item : c.missing) expected.removeOne(item);
    EXPECT_EQ(toolbarDefaultItemIdentifiers(c.settings), expected);
  }
}

}  // namespace
}  // namespace kc
