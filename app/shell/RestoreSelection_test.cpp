// The restore window's pure rules: which backup entries it lists and in which order, which groups a
// route offers and the base settings hide, and the route handed on for the checked groups.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>

#include "AppLog.h"
#include "DateText.h"
#include "QtTestPrinters.h"
#include "RestoreBackupEntry.h"
#include "RestoreGroupRules.h"

namespace kc {
namespace {

using Route = KCRouteFile::Route;

// A directory unless told otherwise, as only directories can be listed. The path is built from the
// name under one fixed folder, so a test can work out the expected path from the name alone.
CloudEntry entry(const QString& name, bool isDirectory = true) {
  CloudEntry record;
  record.name = name;
  record.path = "/Settings/DV1/restore/" + name;
  record.isDirectory = isDirectory;
  return record;
}

// The stamp is taken as wall-clock time nine hours ahead of UTC: 2024-01-31 23:59:59 is 14:59:59
// UTC. The expected text goes through Util::humanReadable too, so it holds whatever the zone of
// the machine that runs the test.
QString shownDate(int year, int month, int day, int hour, int minute, int second) {
  return Util::humanReadable(
      QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone(9 * 3600)));
}

// A listed name is a valid 14-digit stamp, an underscore and at least one more character. Thirteen
// digits, month 13 or nothing after the underscore drop the entry, while an unknown kind such as
// "x" keeps it with an empty kind text.
TEST(RestoreBackupEntryTest, NamesGiveDateAndKindOrAreSkipped) {
  const struct {
    const char* name;
    bool listed;
    const char* kind;
    bool isDirectory = true;
  } cases[] = {
      {"20240131235959_a", true, "自動"},
      {"20240131235959_m_1100_Mail_16.0", true, "手動"},
      {"20240131235959_x", true, ""},
      {"20240131235959", false, ""},
      {"20240131235959_", false, ""},
      {"2024013123595_a", false, ""},
      {"20241301000000_a", false, ""},
      {"backup_a", false, ""},
      {"", false, ""},
      // A file is no backup, whatever its name.
      {"20240131235959_m", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each row, so that the skip message of an earlier row can't satisfy the
    // check of a later one.
    AppLog::Capture log;
    const std::optional<RestoreBackupEntry> listed = restoreBackupEntry(entry(c.name, c.isDirectory));
    ASSERT_EQ(listed.has_value(), c.listed);
    // An entry is dropped with a log line and a listed one leaves none, so the message must appear
    // exactly when nothing is returned.
    EXPECT_EQ(log.contains("skipped backup entry"), !c.listed);
    if (!listed) continue;
    // One date serves here because every listed row carries the same stamp; a listed row with
    // another stamp would need its own expected date.
    EXPECT_EQ(listed->date, shownDate(2024, 1, 31, 23, 59, 59));
    EXPECT_EQ(listed->kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(listed->path, "/Settings/DV1/restore/" + QString(c.name));
  }
}

TEST(RestoreBackupEntryTest, NewestFirstWhateverTheKindAndListingOrder) {
  const auto names = [](const QList<RestoreBackupEntry>& entries) {
    QStringList list;
    for (const RestoreBackupEntry& e : entries) list.append(e.name);
    return list;
  };
  // One second apart, across a day and a year boundary, with an unlisted entry between.
  EXPECT_EQ(
      names(restoreBackupEntries({entry("20231231235959_m"), entry("junk"), entry("20240101000000_a")})),
      (QStringList{"20240101000000_a", "20231231235959_m"}));
  // The same pair listed the other way round, so the order can't come from the listing.
  EXPECT_EQ(names(restoreBackupEntries({entry("20240101000000_a"), entry("20231231235959_m")})),
            (QStringList{"20240101000000_a", "20231231235959_m"}));
  // Equal stamps keep the listing's order.
  EXPECT_EQ(names(restoreBackupEntries({entry("20240101000000_m"), entry("20240101000000_a")})),
            (QStringList{"20240101000000_m", "20240101000000_a"}));
  const RestoreBackupEntry older = *restoreBackupEntry(entry("20240101000000_a"));
  const RestoreBackupEntry newer = *restoreBackupEntry(entry("20240101000001_a"));
  // Negative means the first argument is the newer one, so an ascending sort by compareDate puts
  // the newest first. One second is enough to decide.
  EXPECT_EQ(compareDate(newer, older), -1);
  EXPECT_EQ(compareDate(older, newer), 1);
  EXPECT_EQ(compareDate(older, older), 0);
}

TEST(RestoreBackupEntryTest, TheHourTheClocksGoBackKeepsTheNewestFirst) {
  // 15:10 Japan time is 01:10 EST, after 14:30 Japan time, which is 01:30 EDT: the shown local
  // dates alone would put the older backup first.
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "America/New_York");
  // The C library keeps the zone it has read; tzset makes it take up the changed TZ before any
  // date is shown.
  tzset();
  // The older backup is listed first, so an order left as it came, or one sorted by the shown
  // text, would fail.
  const QList<RestoreBackupEntry> entries =
      restoreBackupEntries({entry("20241103143000_m"), entry("20241103151000_a")});
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].name, "20241103151000_a");
  // Proves that the case is a real one: the newer entry shows 01:10 and the older 01:30, so the
  // texts sort against the true order.
  EXPECT_LT(entries[0].date, entries[1].date);
  // A null value means TZ was not set at all, which differs from set but empty, so it is removed
  // again rather than written back.
  zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
  tzset();
}

TEST(RestoreGroupRulesTest, TheRouteOffersTheBackupGroups) {
  // The last two members, mail and iTunes, stay false: a route doesn't offer these groups even
  // when it holds their keys.
  const auto groups = [](bool basic, bool browser, bool network, bool addressbook) {
    return RestoreGroups{basic, browser, network, addressbook, false, false};
  };
  // The presence of a key decides, not its names: "desktop" and "network_pppoe" offer their groups
  // with empty lists, and one key of a group is enough.
  const struct {
    const char* what;
    Route route;
    RestoreGroups offered;
  } cases[] = {
      {"empty desktop list", {{"desktop", {}}}, groups(true, false, false, false)},
      {"no browser key",
       {{"network_wifi", {"w"}}, {"contact_addressbook", {"c"}}},
       groups(false, false, true, true)},
      {"cookies alone", {{"browser_cookie", {"b"}}}, groups(false, true, false, false)},
      {"pppoe alone", {{"network_pppoe", {}}}, groups(false, false, true, false)},
      {"mail, iTunes and applications",
       {{"mail", {"m"}}, {"itunes", {"i"}}, {"system_application", {"s"}}},
       groups(false, false, false, false)},
      {"nothing", {}, groups(false, false, false, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(restoreGroupsInRoute(c.route), c.offered);
  }
}

// Only the value "disable" hides a group; "enable", "default_on" and a missing key leave it shown.
// The two calls hide complementary groups, so each of the six members is seen both true and false.
TEST(RestoreGroupRulesTest, DisabledBaseSettingsHideTheirGroups) {
  EXPECT_EQ(restoreGroupsHidden({{"basic_settings", "disable"},
                                 {"browser", "enable"},
                                 {"network", "disable"},
                                 {"contact_book", "default_on"},
                                 {"e_mail", "disable"}}),
            (RestoreGroups{true, false, true, false, true, false}));
  EXPECT_EQ(
      restoreGroupsHidden({{"browser", "disable"}, {"contact_book", "disable"}, {"i_tunes", "disable"}}),
      (RestoreGroups{false, true, false, true, false, true}));
  EXPECT_FALSE(restoreGroupsHidden({}).any());
}

TEST(RestoreGroupRulesTest, TheRouteForTheCheckedGroups) {
  // "mail" and "itunes" carry names that no expected route contains: the lists passed separately
  // must replace them. The other names differ from key to key, so a mixed-up key would show.
  const Route all{{"mail", {"routeMail"}},
                  {"itunes", {"routeTunes"}},
                  {"mail_summary", {"ms"}},
                  {"contact_addressbook", {"ab"}},
                  {"browser_bookmark", {"bb"}},
                  {"network_wifi", {"nw"}},
                  {"mail_account", {"ma"}},
                  {"system_application", {"sa"}},
                  {"browser", {"br"}},
                  {"browser_history", {"bh"}},
                  {"itunes_backup", {"ib"}},
                  {"browser_cookie", {"bc"}},
                  {"desktop", {}},
                  {"network_pppoe", {"np"}},
                  {"itunes_playlist", {"ip"}}};
  const QStringList mailNames{"20240102000000_a", "20240101000000_m"}, tunesNames{"20240101000000_a"};
  RestoreGroups addressbookOnly;
  addressbookOnly.addressbook = true;
  RestoreGroups mailOnly;
  mailOnly.mail = true;
  const RestoreGroups everything{true, true, true, true, true, true};
  // Both are cleared because a checked address book brings mail along when Thunderbird is
  // installed. With both off, the flag alone must not add mail.
  RestoreGroups allButMailAndAddressbook = everything;
  allButMailAndAddressbook.mail = allButMailAndAddressbook.addressbook = false;

  const struct {
    const char* what;
    RestoreGroups checked;
    // Matters only together with the address book: mail checked by itself is handed on without
    // Thunderbird as well.
    bool thunderbird;
    // The names for the "mail" key. When empty, the key is left out altogether, whereas "desktop"
    // keeps its empty list from the route.
    QStringList mail;
    Route expected;
  } cases[] = {
      {"nothing checked", {}, true, mailNames, {}},
      {"address book, Thunderbird installed: mail goes with it",
       addressbookOnly,
       true,
       mailNames,
       {{"contact_addressbook", {"ab"}},
        {"mail_account", {"ma"}},
        {"mail_summary", {"ms"}},
        {"mail", mailNames}}},
      {"address book without Thunderbird",
       addressbookOnly,
       false,
       mailNames,
       {{"contact_addressbook", {"ab"}}}},
      {"mail without Thunderbird",
       mailOnly,
       false,
       mailNames,
       {{"mail_account", {"ma"}}, {"mail_summary", {"ms"}}, {"mail", mailNames}}},
      {"mail, but the device's mail folder is empty",
       mailOnly,
       false,
       {},
       {{"mail_account", {"ma"}}, {"mail_summary", {"ms"}}}},
      {"everything",
       everything,
       false,
       mailNames,
       {{"mail", mailNames},
        {"itunes", tunesNames},
        {"mail_summary", {"ms"}},
        {"contact_addressbook", {"ab"}},
        {"browser_bookmark", {"bb"}},
        {"network_wifi", {"nw"}},
        {"mail_account", {"ma"}},
        {"browser", {"br"}},
        {"browser_history", {"bh"}},
        {"itunes_backup", {"ib"}},
        {"browser_cookie", {"bc"}},
        {"desktop", {}},
        {"network_pppoe", {"np"}},
        {"itunes_playlist", {"ip"}}}},
      {"all but mail and address book, Thunderbird installed",
       allButMailAndAddressbook,
       true,
       mailNames,
       {{"itunes", tunesNames},
        {"browser_bookmark", {"bb"}},
        {"network_wifi", {"nw"}},
        {"browser", {"br"}},
        {"browser_history", {"bh"}},
        {"itunes_backup", {"ib"}},
        {"browser_cookie", {"bc"}},
        {"desktop", {}},
        {"network_pppoe", {"np"}},
        {"itunes_playlist", {"ip"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Route route = downloadRouteDictForRestore(all, c.mail, tunesNames, c.checked, c.thunderbird);
    EXPECT_EQ(route, c.expected);
    // Already implied by the comparison above, but stated separately so that an edited expected
    // route can't let this key through.
    EXPECT_FALSE(route.contains("system_application"));
  }
}

}  // namespace
}  // namespace kc
