// The backup page on an account of the fake service (scripted HTTP backend): its rows by the
// account's base settings and the Properties backup list, the check boxes and the interval as
// stored, Revert to Defaults, Backup Now's enabling and the last-backup dates.
#include "BackupSettingsPage.h"

#include <gtest/gtest.h>

#include <QThread>

#include "BackupKinds.h"
#include "Bundle.h"
#include "DateText.h"
#include "DelegateState.h"
#include "QtTestPrinters.h"
#include "testsupport/RestoreTestCloud.h"
#include "testsupport/SettingServicesInScope.h"

namespace kc {

void PrintTo(const BackupItemRow& row, std::ostream* os) {
  *os << '{' << row.name.toStdString() << ", " << row.checked << ", " << row.unavailableReason.toStdString()
      << '}';
}

namespace {

using testing::RestoreTestCloud;

const QStringList kKindKeys{"backupBasic",       "backupBrowser",     "backupMail",  "backupNetwork",
                            "backupAddressbook", "backupApplication", "backupiTunes"};
const QStringList kKindSettings{"basic_settings", "browser",          "e_mail", "network",
                                "contact_book",   "application_list", "i_tunes"};

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// The shipped list with one row of a key that is no kind between the kinds.
Properties propertiesWithOtherRow() {
  QVariantList rows;
  const QList<Properties::Item> shipped = Properties::sharedInstance().backupList().value();
  for (const Properties::Item& item : shipped) {
    rows.append(QVariantMap{{"key", item.key}, {"name", item.name}});
    if (item.key == "backupMail")
      rows.append(QVariantMap{{"key", "backupPhotoAlbum"}, {"name", "Photo album"}});
  }
  return Properties(QVariantMap{{"backupList", rows}});
}

class BackupSettingsPageTest : public ::testing::Test {
 protected:
  BackupSettingsPageTest() {
    page_->awakeFromNib();
    page_->updateToolbar();
  }
  // The kinds' keys as given, the other kinds NO.
  void chooseOnly(const QStringList& keys) {
    for (const QString& key : kKindKeys) defaults().setBool(keys.contains(key), key);
  }
  QStringList rowNames() const {
    QStringList names;
    for (const BackupItemRow& row : page_->view().rows) names << row.name;
    return names;
  }

  RestoreTestCloud cloud_;
  std::shared_ptr<BackupSettingsPage> page_ =
      BackupSettingsPage::make(std::make_shared<DelegateState>(), propertiesWithOtherRow());
};

// Each kind disappears with its base setting "disable", and only then; the other key's row stays
// whatever the base settings say.
TEST_F(BackupSettingsPageTest, TheRowsAreThePropertiesListLessTheDisabledKinds) {
  const QStringList all{"Basic settings", "Browser",      "Mail",         "Photo album",
                        "Network",        "Address book", "Applications", "Music library"};
  EXPECT_EQ(rowNames(), all);
  const struct {
    QList<std::pair<std::string, std::string>> settings;
    QStringList names;
  } cases[] = {
      {{{"e_mail", "disable"}},
       {"Basic settings", "Browser", "Photo album", "Network", "Address book", "Applications",
        "Music library"}},
      {{{"e_mail", "default_num60"}, {"i_tunes", "disable"}, {"basic_settings", "disable"}},
       {"Browser", "Mail", "Photo album", "Network", "Address book", "Applications"}},
      {{{"browser", "disable"},
        {"network", "disable"},
        {"contact_book", "disable"},
        {"application_list", "disable"},
        {"i_tunes", "disable"},
        {"basic_settings", "disable"},
        {"e_mail", "disable"}},
       {"Photo album"}},
      {{{"browser", "enable"},
        {"network", "enable"},
        {"contact_book", "enable"},
        {"application_list", "enable"},
        {"i_tunes", "enable"},
        {"basic_settings", "enable"},
        {"e_mail", "enable"}},
       all},
  };
  for (const auto& c : cases) {
    for (const auto& [id, status] : c.settings) cloud_.setBaseSetting(id, status);
    page_->updateToolbar();
    EXPECT_EQ(rowNames(), c.names) << c.names.join(", ").toStdString();
  }
}

// A row's check box reads and writes its own key, the other key's row too; Backup Now follows
// the kinds at once.
TEST_F(BackupSettingsPageTest, ARowsCheckBoxIsItsKey) {
  chooseOnly({});
  defaults().setBool(true, "backupPhotoAlbum");
  page_->updateToolbar();
  EXPECT_EQ(page_->view().rows[3], (BackupItemRow{"Photo album", true, {}}));
  EXPECT_FALSE(page_->view().backupNowEnabled);

  page_->setObjectValue(false, 3);
  EXPECT_FALSE(defaults().boolForKey("backupPhotoAlbum"));
  EXPECT_FALSE(page_->view().backupNowEnabled);
  page_->setObjectValue(true, 1);
  EXPECT_TRUE(defaults().boolForKey("backupBrowser"));
  EXPECT_EQ(page_->view().rows[1], (BackupItemRow{"Browser", true, {}}));
  EXPECT_TRUE(page_->view().backupNowEnabled);
  // Stored, not only kept in memory.
  defaults().setBool(false, "backupBrowser");
  page_->updateToolbar();
  EXPECT_FALSE(page_->view().rows[1].checked);
}

// Backup Now is enabled exactly when a kind is both allowed by its base setting and chosen.
TEST_F(BackupSettingsPageTest, BackupNowNeedsAnAllowedChosenKind) {
  const struct {
    QStringList chosen;
    QList<std::pair<std::string, std::string>> settings;
    bool enabled;
  } cases[] = {
      {{}, {}, false},
      {{"backupMail"}, {}, true},  // "default_off" allows the kind
      {{"backupMail"}, {{"e_mail", "disable"}}, false},
      {{"backupMail", "backupiTunes"}, {{"e_mail", "disable"}, {"i_tunes", "default_num60"}}, true},
      {{"backupPhotoAlbum"}, {}, false},  // not a kind
  };
  for (const auto& c : cases) {
    chooseOnly(c.chosen);
    defaults().setBool(c.chosen.contains("backupPhotoAlbum"), "backupPhotoAlbum");
    for (const auto& [id, status] : c.settings) cloud_.setBaseSetting(id, status);
    page_->updateToolbar();
    EXPECT_EQ(page_->view().backupNowEnabled, c.enabled) << c.chosen.join(",").toStdString();
    for (const auto& [id, status] : c.settings) cloud_.setBaseSetting(id, "enable");
  }
}

// Without an address book service or NetworkManager (no buses to find them on) their rows show
// unavailable with the reason, unchecked whatever is stored, take no edit, and do not enable
// Backup Now; Thunderbird's archive keeps contacts available. The services come back with the
// next rebuild.
TEST_F(BackupSettingsPageTest, KindsWithoutTheirSystemServiceShowUnavailable) {
  const int network = 4, addressBook = 5;
  chooseOnly({"backupNetwork", "backupAddressbook"});
  {
    const testing::NoSettingServices noServices;
    page_->updateToolbar();
    EXPECT_EQ(page_->view().rows[network],
              (BackupItemRow{"Network", false, localized("backupNoNetworkServiceMessage")}));
    EXPECT_EQ(page_->view().rows[addressBook],
              (BackupItemRow{"Address book", false, localized("backupNoAddressBookMessage")}));
    EXPECT_TRUE(page_->view().rows[1].unavailableReason.isEmpty());
    EXPECT_FALSE(page_->view().backupNowEnabled);

    page_->setObjectValue(false, network);
    EXPECT_TRUE(defaults().boolForKey("backupNetwork")) << "the stored choice is kept";
    EXPECT_FALSE(page_->view().backupNowEnabled);

    cloud_.thunderbirdInstalled(true);
    page_->updateToolbar();
    EXPECT_EQ(page_->view().rows[addressBook], (BackupItemRow{"Address book", true, {}}));
    EXPECT_TRUE(page_->view().backupNowEnabled);
    cloud_.thunderbirdInstalled(false);
  }
  const testing::SettingServicesInScope services;
  page_->updateToolbar();
  EXPECT_EQ(page_->view().rows[network], (BackupItemRow{"Network", true, {}}));
  EXPECT_EQ(page_->view().rows[addressBook], (BackupItemRow{"Address book", true, {}}));
  EXPECT_TRUE(page_->view().backupNowEnabled);
}

// "default_on" gives YES, "default_off" NO, any other status leaves the kind; no other key moves.
TEST_F(BackupSettingsPageTest, RevertPutsTheKindsWithADefaultBack) {
  const QList<std::pair<std::string, std::string>> settings{
      {"basic_settings", "default_on"}, {"browser", "default_off"}, {"e_mail", "default_num60"},
      {"network", "disable"},           {"contact_book", "enable"}, {"application_list", "default_on"},
      {"i_tunes", "default_off"}};
  for (const auto& [id, status] : settings) cloud_.setBaseSetting(id, status);
  page_->updateToolbar();
  chooseOnly({"backupBrowser", "backupMail", "backupNetwork", "backupiTunes"});
  defaults().setBool(false, "backupPhotoAlbum");
  defaults().setObject("36", "backupInterval");
  defaults().setBool(false, "backupFlag");

  page_->revertDefaultButtonAction();
  const QList<std::pair<const char*, bool>> expected{
      {"backupBasic", true},   {"backupBrowser", false},     {"backupMail", true},
      {"backupNetwork", true}, {"backupAddressbook", false}, {"backupApplication", true},
      {"backupiTunes", false}, {"backupPhotoAlbum", false}};
  for (const auto& [key, value] : expected) EXPECT_EQ(defaults().boolForKey(key), value) << key;
  EXPECT_EQ(defaults().stringForKey("backupInterval"), "36");
  EXPECT_FALSE(defaults().boolForKey("backupFlag"));
  // The table shows it: basic, browser, mail, the other row, address book, applications, iTunes.
  QList<bool> shown;
  for (const BackupItemRow& row : page_->view().rows) shown << row.checked;
  EXPECT_EQ(shown, (QList<bool>{true, false, true, false, false, true, false}));
  EXPECT_TRUE(page_->view().backupNowEnabled);
}

TEST_F(BackupSettingsPageTest, TheCheckBoxAndTheIntervalAreStoredAsGiven) {
  EXPECT_TRUE(page_->view().backupOn);
  EXPECT_EQ(page_->view().interval, "24");
  page_->backupCheckButtonAction(false);
  EXPECT_FALSE(defaults().boolForKey("backupFlag"));

  const struct {
    const char* typed;
    const char* stored;
    bool refused;
  } cases[] = {{"12", "12", false},
               {"11", "12", true},
               {"24abc", "24abc", false},
               {"abc", "24abc", true},
               {" 100", " 100", false}};
  for (const auto& c : cases) {
    const qsizetype alertsBefore = cloud_.alertKeys().size();
    page_->backupIntervalTextFieldAction(c.typed);
    EXPECT_EQ(defaults().stringForKey("backupInterval"), c.stored) << c.typed;
    EXPECT_EQ(page_->view().interval, c.stored) << c.typed;
    EXPECT_EQ(cloud_.alertKeys().mid(alertsBefore),
              c.refused ? QStringList{"errorDialogTitle/backupIntervalInputMessage/ok"} : QStringList{})
        << c.typed;
  }
  // A new window reads them back.
  const auto again = BackupSettingsPage::make(std::make_shared<DelegateState>());
  again->awakeFromNib();
  EXPECT_FALSE(again->view().backupOn);
  EXPECT_EQ(again->view().interval, " 100");
}

// A date field keeps "--" until a backup of its sort has stored a date; the backup's thread
// reaches the fields through the main queue.
TEST_F(BackupSettingsPageTest, TheDatesShowOnceStored) {
  page_->pageSelected();
  EXPECT_EQ(page_->view().lastAutoBackupDate, "--");
  EXPECT_EQ(page_->view().lastManualBackupDate, "--");

  const QDateTime manual = QDateTime(QDate(2026, 12, 1), QTime(9, 5, 7));
  defaults().setObject(manual, "lastManualBackupDate");
  std::thread([page = page_] { page->updateBackupDate(); }).join();
  EXPECT_EQ(page_->view().lastManualBackupDate, "--");  // not yet: posted
  cloud_.settle();
  EXPECT_EQ(page_->view().lastManualBackupDate, "2026/12/01 09:05:07");
  EXPECT_EQ(page_->view().lastAutoBackupDate, "--");
}

}  // namespace
}  // namespace kc
