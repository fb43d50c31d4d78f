#include "backup/KCHTMLWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Bundle.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "backup/KCHTMLWriterFactory.h"
#include "backup/KCManager.h"
#include "backup/KCRestoreHTMLWriter.h"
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
}

TEST_F(KCHTMLWriterTest, FactoryHasNoWriterForZippedOrUnknownTypes) {
  for (int type : {-1, 1, 5, 12, 15})
    EXPECT_FALSE(KCHTMLWriterFactory::htmlWriterForSettingType(type)) << type;
  EXPECT_TRUE(dynamic_cast<KCRestoreHTMLWriter*>(KCHTMLWriterFactory::restoreHtmlWriter().get()));
}

}  // namespace
}  // namespace kc
