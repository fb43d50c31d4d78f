#include "backup/KCHTMLWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "backup/KCBrowserBookmarkHTMLWriter.h"
#include "backup/KCHTMLWriterFactory.h"
#include "backup/KCMailSummaryHTMLWriter.h"
#include "backup/KCRestoreHTMLWriter.h"
#include "core/KCManager.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

class KCHTMLWriterTest : public ::testing::Test {
 protected:
  KCHTMLWriterTest() {
    Bundle::resetMainBundle();
    QDir().mkpath(folder);
  }
  ~KCHTMLWriterTest() override { Bundle::resetMainBundle(); }

  QString page(const QString& name) const {
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  // The type's writer for the object, written into the folder.
  bool writeItem(KCSettingType type, const QVariantMap& json) {
    auto writer = KCHTMLWriterFactory::htmlWriterForSettingType(type);
    writer->setBasePath(folder);
    writer->setJSONObject(json);
    return writer->write();
  }

  ::kc::testing::ScopedEnv bundle{"KESTRUM_BUNDLE_DIR", KC_BUNDLE_DIR};
  testing::SettingsTestHome home;
  QString folder = home.path("run");
};

TEST_F(KCHTMLWriterTest, GeneralPageFillsEveryOccurrenceAndLeavesUnfilledPlaceholders) {
  auto writer = KCHTMLWriterFactory::backupHtmlWriter();
  writer->setBasePath(folder);
  writer->setTitle("Tom & Jerry");
  writer->setBody("<p>kept markup</p>");
  ASSERT_TRUE(writer->write());

  const QString html = page("display.html");
  EXPECT_EQ(html.count("Tom &amp; Jerry"), 2) << html.toStdString();  // the window title and the heading
  EXPECT_TRUE(html.contains("<p>kept markup</p>"));
  EXPECT_TRUE(html.contains("{$date}"));
  EXPECT_TRUE(html.contains("{$computer}"));
}

TEST_F(KCHTMLWriterTest, MissingTemplateWritesNoPage) {
  auto writer = KCHTMLWriterFactory::backupHtmlWriter();
  writer->setBasePath(folder);
  writer->setTemplateName("no-such-template");
  EXPECT_FALSE(writer->write());
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("display.html")));
}

TEST_F(KCHTMLWriterTest, RestoreSummaryListsTypesInTheirOrderWithEscapedNames) {
  KCRestoreHTMLWriter writer;
  writer.setProcessDate(QDateTime(QDate(2026, 3, 1), QTime(0, 15, 0), Qt::UTC));
  writer.setBasePath(folder);
  writer.setJSONObject(QVariantMap{
      {"desktop", QVariantList{"20260301091500_m_1100__"}},
      {"browser_bookmark", QVariantList{"20260301091500_m_1100_Firefox_115.0", "x<script>{$title}</script>"}},
      {"network_pppoe", QVariantList{}},
  });
  ASSERT_TRUE(writer.write());

  const QString html = page("display.html");
  const qsizetype bookmarks = html.indexOf(KCManager::stringForSettingType(KCSettingTypeBrowserBookmark));
  const qsizetype pppoe = html.indexOf(KCManager::stringForSettingType(KCSettingTypeNetworkPPPoE));
  const qsizetype desktop = html.indexOf(KCManager::stringForSettingType(KCSettingTypeDesktop));
  ASSERT_GE(bookmarks, 0);
  EXPECT_LT(bookmarks, pppoe);
  EXPECT_LT(pppoe, desktop);
  EXPECT_TRUE(html.contains("<dd>20260301091500_m_1100_Firefox_115.0</dd>\n"));
  // A name is text: it neither opens an element nor pulls in the title.
  EXPECT_TRUE(html.contains("<dd>x&lt;script&gt;{$title}&lt;/script&gt;</dd>")) << html.toStdString();
  EXPECT_TRUE(
      html.contains("<title>" + Bundle::mainBundle().localizedString("RestoreHTMLTitle") + "</title>"));
  EXPECT_TRUE(html.contains("2026/03/01 00:15"));
  EXPECT_FALSE(html.contains("{$computer}"));
}

TEST_F(KCHTMLWriterTest, FactoryHasNoWriterForZippedOrUnknownTypes) {
  for (int type : {-1, 1, 5, 12, 15})
    EXPECT_FALSE(KCHTMLWriterFactory::htmlWriterForSettingType(type)) << type;
  EXPECT_TRUE(dynamic_cast<KCRestoreHTMLWriter*>(KCHTMLWriterFactory::restoreHtmlWriter().get()));
}

TEST_F(KCHTMLWriterTest, TableRowsAlternateAndEveryValueIsEscaped) {
  const QVariantMap visit{{"title", "a < b"},
                          {"url", "https://x.test/?q=\"1\""},
                          {"visited_date", "{$body}"},
                          {"visit_count", 3}};
  ASSERT_TRUE(writeItem(KCSettingTypeBrowserHistory, {{"history", QVariantList{visit, visit, visit}}}));
  const QString html = page("display.html");
  const QString even = "<tr class=\"ui-widget-content ui-datatable-even\">";
  const QString odd = "<tr class=\"ui-widget-content ui-datatable-odd\">";
  EXPECT_EQ(html.count(even), 2);
  EXPECT_EQ(html.count(odd), 1);
  EXPECT_LT(html.indexOf(even), html.indexOf(odd));
  EXPECT_LT(html.indexOf(odd), html.lastIndexOf(even));
  EXPECT_TRUE(
      html.contains("<td>a &lt; b</td>\n<td>https://x.test/?q=&quot;1&quot;</td>\n<td>{$body}</td>\n"
                    "<td>3</td>\n"))
      << html.toStdString();
}

TEST_F(KCHTMLWriterTest, ContactWithoutAddressesGetsEmptyCells) {
  const QVariantMap person{{"familyName", "Yamada"}, {"givenName", "Taro"}, {"emails", QVariantList{}}};
  ASSERT_TRUE(writeItem(KCSettingTypeAddressbook, {{"addressbook", QVariantList{person}}}));
  EXPECT_TRUE(page("display.html").contains("<td>Yamada Taro</td>\n<td> </td>\n<td></td>\n<td></td>\n"));
}

TEST_F(KCHTMLWriterTest, BookmarkFolderNestsItsLinks) {
  const QVariantList tree{QVariantMap{
      {"type", "folder"},
      {"title", "News"},
      {"children", QVariantList{QVariantMap{{"type", "url"}, {"title", "A"}, {"url", "https://a.test/"}},
                                QVariantMap{{"type", "url"}, {"title", "B"}, {"url", "https://b.test/"}},
                                QVariantMap{}}}}};
  EXPECT_EQ(KCBrowserBookmarkHTMLWriter::bookmarksStringOfChildren(tree),
            "<ul>\n<li><b>News</b></li>\n<ul>\n<ul>\n<li><a href=\"https://a.test/\">A</a></li>\n"
            "<li><a href=\"https://b.test/\">B</a></li>\n</ul>\n</ul>\n</ul>\n");
}

TEST_F(KCHTMLWriterTest, OnlyWebAndFileAddressesBecomeLinks) {
  struct Case {
    QString url;
    QString item;
  };
  const Case cases[] = {
      {"HTTP://a.test/", "<li><a href=\"HTTP://a.test/\">T</a></li>\n"},
      {"ftp://f.test/x", "<li><a href=\"ftp://f.test/x\">T</a></li>\n"},
      {"file:///home/u/a.html", "<li><a href=\"file:///home/u/a.html\">T</a></li>\n"},
      {"javascript:alert(\"x\")", "<li>T (javascript:alert(&quot;x&quot;))</li>\n"},
      {"JavaScript:alert(1)", "<li>T (JavaScript:alert(1))</li>\n"},
      {" javascript:alert(1)", "<li>T ( javascript:alert(1))</li>\n"},
      {"java\tscript:alert(1)", "<li>T (java\tscript:alert(1))</li>\n"},
      {"data:text/html,<script>x</script>", "<li>T (data:text/html,&lt;script&gt;x&lt;/script&gt;)</li>\n"},
      {"https.evil:x", "<li>T (https.evil:x)</li>\n"},
      {"/relative", "<li>T (/relative)</li>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const QVariantList tree{QVariantMap{{"type", "url"}, {"title", "T"}, {"url", c.url}}};
    EXPECT_EQ(KCBrowserBookmarkHTMLWriter::bookmarksStringOfChildren(tree), "<ul>\n" + c.item + "</ul>\n");
  }
}

TEST_F(KCHTMLWriterTest, MailSummaryNamesItsProgramOnlyForAKnownMailerType) {
  const QVariantMap message{{"subject", "Hi"},
                            {"sender", "a@b.test"},
                            {"sent_date", "2026-03-01T09:07:02+0000"},
                            {"received_date", "not a date"}};
  KCMailSummaryHTMLWriter writer;
  writer.setBasePath(folder);
  writer.setJSONObject(QVariantMap{{"summary", QVariantList{message}}});
  ASSERT_TRUE(writer.write());
  EXPECT_TRUE(page("display.html").contains("{$application}"));
  EXPECT_TRUE(page("display.html").contains("<td>2026/03/01 09:07</td>\n<td></td>\n"));

  writer.setMailerType(1);
  ASSERT_TRUE(writer.write());
  EXPECT_FALSE(page("display.html").contains("{$application}"));
  EXPECT_TRUE(page("display.html").contains("Thunderbird"));
}

TEST_F(KCHTMLWriterTest, DetailPagesStartFromAFreshTemplateAndNeedElements) {
  const QVariantMap first{{"Device Name", "Phone A"}, {"Last Backup Date", "2026-02-01T10:00:00+0000"}};
  const QVariantMap second{{"Device Name", "Phone B"}};
  ASSERT_TRUE(writeItem(KCSettingTypeiTunesBackup, {{"backup", QVariantList{first, second}}}));
  EXPECT_TRUE(page("detail1.html").contains("2026/02/01 10:00"));
  EXPECT_TRUE(page("detail2.html").contains("Phone B"));
  EXPECT_FALSE(page("detail2.html").contains("Phone A"));
  EXPECT_FALSE(page("detail2.html").contains("2026/02/01"));
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("display.html")));

  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  writeItem(KCSettingTypeiTunesBackup, {{"backup", QVariantList{}}});
  EXPECT_FALSE(writeItem(KCSettingTypeiTunesBackup, {{"other", QVariantList{first}}}));
  EXPECT_TRUE(QDir(folder).isEmpty());
}

}  // namespace
}  // namespace kc
