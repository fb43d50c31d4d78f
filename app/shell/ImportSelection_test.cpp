// The import window's pure rules: which kinds a device offers, which exported items it lists with
// which fields and in which order, and which links of a preview go to the browser.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>

#include "AppLog.h"
#include "DateText.h"
#include "ImportItemRecord.h"
#include "ImportKindSearch.h"
#include "ImportKinds.h"
#include "ImportWinController.h"
#include "QtTestPrinters.h"
#include "testsupport/SettingServicesInScope.h"

namespace kc {
namespace {

// The name is built from the key, so a test can tell that each name stayed with its own key.
QVariantMap listItem(const QString& key) { return {{"key", key}, {"name", "title of " + key}}; }

QStringList keys(const QList<Properties::Item>& items) {
  QStringList list;
  for (const Properties::Item& item : items) list.append(item.key);
  return list;
}

// The os letters "m", "w", "a" and "i" choose these lists, in this order. "mail" is the key that
// is no import kind, and "desktop" stands first in one list and last in another, so a result
// sorted in some fixed order would not pass.
const Properties kDeviceLists(QVariantMap{
    {"macImportList", QVariantList{listItem("desktop"), listItem("browserBookmark"), listItem("WiFi"),
                                   listItem("addressBook"), listItem("mail")}},
    {"winImportList", QVariantList{listItem("browserBookmark"), listItem("WiFi"), listItem("desktop")}},
    {"andoridImportList", QVariantList{listItem("WiFi"), listItem("addressBook")}},
    {"iOSImportList", QVariantList{listItem("browserBookmark"), listItem("addressBook")}},
});

// The services object must live through the whole test: without the system services WiFi and
// addressBook would drop out of the expected lists.
TEST(ImportKindsTest, ADeviceOffersItsListsKindsLessTheDisabledOnes) {
  // The lists' order is kept; a key that is none of the four kinds is dropped.
  const testing::SettingServicesInScope services;
  const Properties& properties = kDeviceLists;
  // Each base setting switches off one kind: "browser" browserBookmark, "network" WiFi,
  // "contact_book" addressBook and "basic_settings" desktop. For "w" with the network disabled,
  // browserBookmark, WiFi, desktop becomes browserBookmark, desktop. A setting that is absent
  // leaves its kind on, and an unknown, empty or upper-case os offers nothing.
  const struct {
    const char* os;
    BaseSettingMap baseSettings;
    QStringList kinds;
  } cases[] = {
      {"m", {}, {"desktop", "browserBookmark", "WiFi", "addressBook"}},
      {"m",
       {{"browser", "enable"}, {"basic_settings", "disable"}},
       {"browserBookmark", "WiFi", "addressBook"}},
      {"w", {{"network", "disable"}}, {"browserBookmark", "desktop"}},
      {"a", {{"contact_book", "disable"}}, {"WiFi"}},
      {"i", {{"browser", "disable"}, {"contact_book", "disable"}}, {}},
      {"i", {}, {"browserBookmark", "addressBook"}},
      {"x", {}, {}},
      {"", {}, {}},
      {"M", {}, {}},
  };
  for (const auto& c : cases) {
    // The trace carries the kinds really returned, so a failure names both the case and its
    // result.
    SCOPED_TRACE(std::string(c.os) + " " +
                 keys(importKindsOfDevice(c.os, properties, c.baseSettings)).join(',').toStdString());
    const QList<Properties::Item> kinds = importKindsOfDevice(c.os, properties, c.baseSettings);
    EXPECT_EQ(keys(kinds), c.kinds);
    for (const Properties::Item& kind : kinds) EXPECT_EQ(kind.name, "title of " + kind.key);
  }
  // Properties without any list are no error: the device just offers nothing.
  EXPECT_TRUE(importKindsOfDevice("m", Properties(), {}).isEmpty());
}

// Without an address book service or NetworkManager, contacts and Wi-Fi have nothing to go into.
TEST(ImportKindsTest, KindsWithoutTheirSystemServiceAreNotOffered) {
  // Device "a" lists only WiFi and addressBook, so it ends with no kind at all, while "m" keeps
  // the two that need no service. importKinds answers with folder names such as
  // "browser_bookmark", not with the list keys, and in an order of its own.
  const testing::NoSettingServices noServices;
  EXPECT_EQ(keys(importKindsOfDevice("m", kDeviceLists, {})), (QStringList{"desktop", "browserBookmark"}));
  EXPECT_TRUE(importKindsOfDevice("a", kDeviceLists, {}).isEmpty());
  EXPECT_EQ(importKinds({}), (QStringList{"browser_bookmark", "desktop"}));
}

// The key is what the lists and the window's tabs use, the folder name is what the storage path
// uses; the two differ for three of the four kinds, so they cannot be swapped.
TEST(ImportKindsTest, EachKindHasItsFolderTypeAndIcon) {
  const struct {
    const char* key;
    const char* folder;
    KCSettingType type;
  } kinds[] = {
      {"browserBookmark", "browser_bookmark", KCSettingTypeBrowserBookmark},
      {"WiFi", "network_wifi", KCSettingTypeNetworkWiFi},
      {"addressBook", "contact_addressbook", KCSettingTypeAddressbook},
      {"desktop", "desktop", KCSettingTypeDesktop},
  };
  for (const auto& c : kinds) {
    const ImportKind* kind = importKind(c.key);
    ASSERT_NE(kind, nullptr) << c.key;
    EXPECT_EQ(kind->folderName, c.folder);
    EXPECT_EQ(kind->settingType, c.type);
  }
  // "init" is the page shown while no kind is chosen; the null answer is what keeps the import
  // button off there. The lookup is case-sensitive, so "wifi" does not find "WiFi".
  EXPECT_EQ(importKind("init"), nullptr);
  EXPECT_EQ(importKind("wifi"), nullptr);

  // An unknown os gives an empty icon name, which the outline takes as no icon.
  const std::pair<const char*, const char*> icons[] = {{"w", "icon_67_32"}, {"m", "icon_68_32"},
                                                       {"a", "icon_69_32"}, {"i", "icon_70_32"},
                                                       {"x", ""},           {"", ""}};
  for (const auto& [os, icon] : icons) EXPECT_EQ(deviceIconName(os), icon) << os;
}

// The path ends in the name, so a test can find the skipped item by its path in the log line.
CloudEntry entry(const QString& name, bool isDirectory = true) {
  CloudEntry record;
  record.name = name;
  record.path = "/Settings/DV1/import/browser_bookmark/" + name;
  record.isDirectory = isDirectory;
  return record;
}

// The stamp in a name is Japan time, nine hours ahead of UTC, whatever zone the computer is in.
// The expected text passes through the same formatter as the dates shown, so the test does not
// depend on the local zone.
QString shownDate(int year, int month, int day, int hour, int minute, int second) {
  return Util::humanReadable(
      QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone(9 * 3600)));
}

// Names come from other devices: one that does not give the five fields with a time is skipped,
// never indexed blindly.
TEST(ImportItemRecordTest, NamesGiveTheFieldsOrAreSkipped) {
  // A name splits at its underscores into exactly five fields. "Firefox" without a version makes
  // four and "Fire_fox" makes six, so both are skipped, while "App_" still has a fifth field, an
  // empty one. The stamp must be a real time: an X among the digits or month 13 is refused. An
  // unknown kind letter only empties the kind's text. The last case has a good name but is not a
  // directory.
  const struct {
    QString name;
    bool isDirectory;
    bool listed;
    const char* kind;
    const char* application;
    const char* version;
  } cases[] = {
      {"20240131235959_m_1100_Firefox_121.0", true, true, "手動", "Firefox", "121.0"},
      {"20240131235959_a_0000_Google Chrome_120", true, true, "自動", "Google Chrome", "120"},
      {"20240131235959_x_1_App_", true, true, "", "App", ""},
      {"20240131235959_m", true, false, "", "", ""},
      {"20240131235959_m_1100_Firefox", true, false, "", "", ""},
      {"20240131235959_m_1100_Fire_fox_121.0", true, false, "", "", ""},
      {"2024013123595X_m_1100_Firefox_121.0", true, false, "", "", ""},
      {"20241301000000_m_1100_Firefox_121.0", true, false, "", "", ""},
      {"display.html", true, false, "", "", ""},
      {"", true, false, "", "", ""},
      {"20240131235959_m_1100_Firefox_121.0", false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // A new capture for each case ties the log check to that case's own call.
    AppLog::Capture log;
    const std::optional<ImportItemRecord> record = importItemRecord(entry(c.name, c.isDirectory));
    // This must stop the test on a mismatch, because the record is dereferenced below.
    ASSERT_EQ(record.has_value(), c.listed);
    // The comparison works both ways: a skipped item must leave its line, and a listed one must
    // not.
    EXPECT_EQ(log.contains("skipped import item:/Settings/DV1/import/browser_bookmark/" + c.name), !c.listed);
    if (!record) continue;
    EXPECT_EQ(*record,
              (ImportItemRecord{c.name, entry(c.name).path, shownDate(2024, 1, 31, 23, 59, 59),
                                QString::fromUtf8(c.kind), c.application, c.version, "20240131235959"}));
  }
}

TEST(ImportItemRecordTest, ListedInTheListingsOrderAndSortedByAColumn) {
  // The dates run January, March, February, so the check below can tell the listing's order from a
  // sorted one; "short_name" has too few fields and drops out.
  const QList<ImportItemRecord> listed = importItemRecords(
      {entry("20240101000000_m_1_Safari_17.0"), entry("short_name"),
       entry("20240301000000_a_1_Firefox_121.0"), entry("20240201000000_m_1_Firefox_120.0")});
  const auto names = [](const QList<ImportItemRecord>& items) {
    QStringList list;
    for (const ImportItemRecord& item : items) list.append(item.name.left(8) + ' ' + item.application);
    return list;
  };
  EXPECT_EQ(names(listed), (QStringList{"20240101 Safari", "20240301 Firefox", "20240201 Firefox"}));

  // In the descending sort by kind the automatic item comes first and the two manual ones stay in
  // listing order, not reversed. Versions compare as text: "17.0" comes after "121.0" because 7 is
  // greater than 2 at the second character.
  const struct {
    ImportItemColumn column;
    Qt::SortOrder order;
    QStringList names;
  } cases[] = {
      {ImportItemColumn::date,
       Qt::DescendingOrder,
       {"20240301 Firefox", "20240201 Firefox", "20240101 Safari"}},
      {ImportItemColumn::date,
       Qt::AscendingOrder,
       {"20240101 Safari", "20240201 Firefox", "20240301 Firefox"}},
      // Equal texts keep their order.
      {ImportItemColumn::application,
       Qt::AscendingOrder,
       {"20240301 Firefox", "20240201 Firefox", "20240101 Safari"}},
      {ImportItemColumn::kind,
       Qt::DescendingOrder,
       {"20240301 Firefox", "20240101 Safari", "20240201 Firefox"}},
      {ImportItemColumn::version,
       Qt::AscendingOrder,
       {"20240201 Firefox", "20240301 Firefox", "20240101 Safari"}},
  };
  for (const auto& c : cases) {
    // Each case sorts a new copy, since the order among equal texts depends on the order the sort
    // starts from.
    QList<ImportItemRecord> items = listed;
    sortImportItems(items, c.column, c.order);
    EXPECT_EQ(names(items), c.names) << int(c.column) << " " << int(c.order);
  }
}

TEST(ImportItemRecordTest, TheHourTheClocksGoBackKeepsTheNewestFirst) {
  // 15:10 Japan time is 01:10 EST, after 14:30 Japan time, which is 01:30 EDT: the shown local
  // dates alone would put the older item first.
  const QByteArray zone = qgetenv("TZ");
  // The C library may keep the old zone until tzset() runs, so each change of TZ is followed by
  // that call.
  qputenv("TZ", "America/New_York");
  tzset();
  QList<ImportItemRecord> items = importItemRecords(
      {entry("20241103143000_m_1_Firefox_121.0"), entry("20241103151000_a_1_Firefox_121.0")});
  sortImportItems(items, ImportItemColumn::date, Qt::DescendingOrder);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].name, "20241103151000_a_1_Firefox_121.0");
  // This proves the case is a real one: the newer item's shown text, 01:10, is less than the older
  // one's 01:30, so sorting by the text would have failed above.
  EXPECT_LT(items[0].date, items[1].date);
  // A null value means TZ was not set at all, which differs from set but empty, so it is removed
  // again instead of being written back.
  zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
  tzset();
}

TEST(ImportPreviewLinkTest, OnlyWebAddressesWithAHostGoToTheBrowser) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/page", true},
      {"http://127.0.0.1:18931/docs/", true},
      {"HTTPS://Example.org", true},
      {"https:///no-host", false},
      {"https:", false},
      {"file:///etc/passwd", false},
      {"file://host/share", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"ftp://example.org/", false},
      {"data:text/html,<b>x</b>", false},
      {"page.html", false},
      {"#top", false},
      {"", false},
  };
  for (const auto& [link, browser] : cases)
    EXPECT_EQ(ImportWinController::isBrowserLink(QUrl(link)), browser) << link;
}

}  // namespace
}  // namespace kc
