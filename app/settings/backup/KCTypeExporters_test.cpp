// The exporters of each setting type against real adapter data in a test home: the item folder,
// its export.json, its report pages and the failures that end a run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>

#include "Bundle.h"
#include "NetworkServices.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "WiFiClient.h"
#include "backup/KCBrowserExporter.h"
#include "backup/KCExporterFactory.h"
#include "backup/KCMailExporter.h"
#include "backup/testsupport/TestRuns.h"
#include "core/KCManager.h"
#include "testsupport/FakeDesktop.h"
#include "testsupport/FakeMailApplication.h"
#include "testsupport/FakeNetworkServices.h"
#include "testsupport/InMemoryKeychain.h"
#include "testsupport/SettingServicesInScope.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"
#include "testsupport/TestPictures.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::Succeeded;

using testing::FakeMailAccount;
using testing::FakeMailApplication;
using testing::FakeMailbox;

// Keeps the codes of all runs of a test in order, so a test with two failing runs sees both.
class ErrorRecorder : public KCExporterDelegate {
 public:
  void exporter(KCExporter*, const Error& error) override { codes << error.code; }
  QList<int> codes;
};

class KCTypeExportersTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so KESTRUM_BUNDLE_DIR is already set when the main
  // bundle is reset.
  KCTypeExportersTest() { Bundle::resetMainBundle(); }
  ~KCTypeExportersTest() override { Bundle::resetMainBundle(); }

  // Runs the exporter in the test's run, with the recorder as its delegate.
  std::optional<Error> run(KCExporter& exporter) {
    // The run supplies the base folder and the stamp of the item folder, so it must be set before
    // exportItem().
    exporter.setRun(testing::manualTestRun(home.path("Settings")));
    exporter.setDelegate(&errors);
    return exporter.exportItem();
  }
  // The name is everything after the run kind: attributes, application and version, as in
  // 1100_Chrome_120.0.1.
  QString itemFolder(const QString& typeKey, const QString& name) const {
    return home.path("Settings/DEV1/import/" + typeKey + "/20260301091500_m_" + name);
  }
  // A file that cannot be opened reads as an empty string, so an absence check on a page means
  // something only beside a check that finds text in it.
  static QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  static QVariantMap exportedObject(const KCExporter& exporter) {
    return QJsonDocument::fromJson(read(exporter.basePath() + "/export.json").toUtf8()).toVariant().toMap();
  }
  void writeMailAccounts(const QVariantList& accounts) {
    home.writePlist("Library/Mail/V2/MailData/Accounts.plist", {{"MailAccounts", accounts}});
  }

  ::kc::testing::ScopedEnv bundle{"KESTRUM_BUNDLE_DIR", KC_BUNDLE_DIR};
  testing::SettingsTestHome home;
  ErrorRecorder errors;
};

TEST_F(KCTypeExportersTest, FactoryMakesEachTypeWithItsAttributes) {
  // The strings are the four attribute digits in order: type 10 is built with (1, 0, 0, 0) and
  // reads 1000. Types 1, 5 and 12 are not listed.
  const QMap<int, QString> attributes{{0, "1100"},  {2, "1100"},  {3, "1000"},  {4, "1000"},
                                      {6, "2000"},  {7, "1000"},  {8, "3100"},  {9, "3100"},
                                      {10, "1000"}, {11, "1100"}, {13, "1000"}, {14, "3000"}};
  for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
    const auto exporter = KCExporterFactory::exporterForSettingType(it.key());
    ASSERT_TRUE(exporter) << it.key();
    EXPECT_EQ(exporter->context().settingType(), it.key());
    EXPECT_EQ(exporter->context().attributes()->description(), it.value()) << it.key();
  }
  const auto browser = KCExporterFactory::browserExporterForSettingType(KCSettingTypeBrowserHistory, 2);
  EXPECT_TRUE(dynamic_cast<KCBrowserExporter*>(browser.get()));
  EXPECT_EQ(browser->context().browserType(), 2);
  EXPECT_EQ(KCExporterFactory::exporterForSettingType(KCSettingTypeBrowserCookie)->context().browserType(),
            -1);
  const auto mailer = KCExporterFactory::mailerExporterForSettingType(KCSettingTypeMailAccount, 1);
  EXPECT_TRUE(dynamic_cast<KCMailExporter*>(mailer.get()));
  EXPECT_EQ(mailer->context().mailerType(), 1);
}

TEST_F(KCTypeExportersTest, BookmarkExportWritesThePayloadAndAnEscapedPage) {
  // The version in this file ends up in the item folder's name.
  home.writeFile(".config/google-chrome/Last Version", "120.0.1");
  // One title holds markup and the other a template placeholder; both must reach the page as plain
  // text. The raw string keeps the JSON escapes, so the first address holds real quotes around the
  // 2.
  home.writeFile(".config/google-chrome/Default/Bookmarks", R"({"roots": {"bookmark_bar": {
      "type": "folder", "name": "Bar", "children": [
        {"type": "url", "name": "<img src=x onerror=alert(1)>", "url": "https://example.com/?a=1&b=\"2\""},
        {"type": "url", "name": "{$computer}", "url": "https://example.org/"}]}}})");
  const auto exporter = KCExporterFactory::browserExporterForSettingType(KCSettingTypeBrowserBookmark, 2);
  ASSERT_TRUE(Succeeded(run(*exporter)));

  EXPECT_EQ(exporter->basePath(), itemFolder("browser_bookmark", "1100_Chrome_120.0.1"));
  const QVariantMap object = exportedObject(*exporter);
  // QVariantMap sorts its keys, so this order does not depend on how the object was built.
  EXPECT_EQ(object.keys(), QStringList({"bookmarks", "version"}));
  EXPECT_EQ(object.value("version"), "1.0");
  EXPECT_EQ(object.value("bookmarks").toList().size(), 1);

  const QString page = read(exporter->basePath() + "/display.html");
  EXPECT_TRUE(page.contains("<li><b>Bar</b></li>"));
  // The address is escaped for use inside the quoted href: its own quotes would otherwise end the
  // attribute early.
  EXPECT_TRUE(
      page.contains("<li><a href=\"https://example.com/?a=1&amp;b=&quot;2&quot;\">"
                    "&lt;img src=x onerror=alert(1)&gt;</a></li>"))
      << page.toStdString();
  EXPECT_FALSE(page.contains("<img"));
  // A title is text: it does not become the computer's name.
  EXPECT_TRUE(page.contains(">{$computer}</a>"));
  EXPECT_EQ(exporter->context().resultType(), KCResultTypeSuccess);
  EXPECT_TRUE(errors.codes.isEmpty());
}

TEST_F(KCTypeExportersTest, UnknownBrowserOrMailerTypeFailsAsAnInvalidParameter) {
  // The exporters accept neither browser type 3 nor mailer type -1; the factory still returns an
  // exporter, and the failure comes from the run.
  const auto bookmarks = KCExporterFactory::browserExporterForSettingType(KCSettingTypeBrowserBookmark, 3);
  EXPECT_FALSE(Succeeded(run(*bookmarks)));
  const auto summary = KCExporterFactory::mailerExporterForSettingType(KCSettingTypeMailSummary, -1);
  EXPECT_FALSE(Succeeded(run(*summary)));

  EXPECT_EQ(errors.codes, QList<int>({4, 4}));
  EXPECT_EQ(bookmarks->context().errorString(), "（バックアップ）");
  // Even the base folder is absent, so the type is rejected before anything is written.
  EXPECT_FALSE(QFileInfo::exists(home.path("Settings")));
}

TEST_F(KCTypeExportersTest, WiFiExportMasksEachPasswordInItsRow) {
  auto wifi = std::make_shared<testing::FakeWiFiClient>();
  // Two networks on one interface; the angle brackets in the first name test the escaping of a
  // cell.
  wifi->interfaces["wlan0"] = {{"Home <5G>", kCWSecurityWPA2Personal, {}},
                               {"Shop", kCWSecurityWPAPersonal, {}}};
  WiFiClient::setShared(wifi);
  auto keychain = std::make_shared<testing::InMemoryKeychain>();
  // Each network gets its password under two layouts: service AirPort with the network as account,
  // and a service ending in the network with AirPort as account. Either lookup finds the same
  // password, so the test does not fix which one is used.
  for (const QString ssid : {"Home <5G>", "Shop"})
    for (const auto& [service, account] :
         {std::pair{QString("AirPort"), ssid},
          std::pair{"com.apple.network.wlan.ssid." + ssid, QString("AirPort")}})
      keychain->addGenericPassword(service, account, ssid == "Shop" ? "p&ss" : "home-pass");
  testing::ScopedKeychain installedKeychain(keychain);

  const auto exporter = KCExporterFactory::exporterForSettingType(KCSettingTypeNetworkWiFi);
  // The result is kept so that the shared client is reset before a failed ASSERT can leave the
  // test.
  const bool exported = Succeeded(run(*exporter));
  WiFiClient::setShared(nullptr);
  ASSERT_TRUE(exported);

  EXPECT_EQ(exporter->basePath(), itemFolder("network_wifi", "3100__"));
  EXPECT_EQ(exportedObject(*exporter).value("wifi").toList().size(), 2);
  const QString page = read(exporter->basePath() + "/display.html");
  // Compared with its line breaks as one block, which ties the password to its network's row. Ten
  // asterisks stand for the nine characters of home-pass, so the mask does not show the length.
  EXPECT_TRUE(
      page.contains("<tr class=\"ui-widget-content ui-datatable-even\" id=\"row0\">\n"
                    "<td>Home &lt;5G&gt;</td>\n<td>wlan0</td>\n<td>WPA2 Personal</td>\n"
                    "<td>\n<div class=\"mask\">**********</div>\n"
                    "<div class=\"password\" style=\"display:none\">home-pass</div>\n</td>\n"
                    "<td><input type=\"checkbox\" class=\"check\" /></td>\n</tr>\n"))
      << page.toStdString();
  EXPECT_TRUE(page.contains("<tr class=\"ui-widget-content ui-datatable-odd\" id=\"row1\">"));
  EXPECT_TRUE(page.contains("style=\"display:none\">p&amp;ss</div>"));
  // The script library is inlined from the bundle.
  EXPECT_FALSE(page.contains("{$jquery}"));
  // An empty replacement would also remove the placeholder, so text of the library is looked for.
  EXPECT_TRUE(page.contains("jQuery"));
}

// NetworkManager gone between the choice of kinds and the run: the network rows fail rather than
// succeed with no networks in them.
TEST_F(KCTypeExportersTest, NetworkExportsWithoutNetworkManagerFail) {
  // Lives to the end of the test, so both runs take place under it.
  const testing::NoSettingServices noServices;
  for (const KCSettingType type : {KCSettingTypeNetworkWiFi, KCSettingTypeNetworkPPPoE}) {
    SCOPED_TRACE(type);
    const auto exporter = KCExporterFactory::exporterForSettingType(type);
    EXPECT_FALSE(Succeeded(run(*exporter)));
  }
}

TEST_F(KCTypeExportersTest, ItemsWithoutAnApplicationHaveAnEmptyNameAndVersion) {
  home.writePlist("Applications/Editor.app/Contents/Info.plist",
                  {{"CFBundleName", "Editor"}, {"CFBundleShortVersionString", "2.1"}});
  // One service with only the PPP keys the page shows: CommRemoteAddress becomes the first cell
  // and AuthName the second.
  const QString preferences = home.writePlist(
      "preferences.plist",
      {{"NetworkServices",
        QVariantMap{{"SVC1", QVariantMap{{"PPP", QVariantMap{{"AuthName", "user@isp"},
                                                             {"CommRemoteAddress", "isp"}}}}}}}});
  NetworkServices::setShared(std::make_shared<PlistNetworkServices>(preferences));
  auto keychain = std::make_shared<testing::InMemoryKeychain>();
  // Service key and AuthName together find the password, so SVC1 and user@isp must match the
  // preferences above.
  keychain->addGenericPassword("SVC1", "user@isp", "ppp-secret");
  testing::ScopedKeychain installedKeychain(keychain);

  const auto pppoe = KCExporterFactory::exporterForSettingType(KCSettingTypeNetworkPPPoE);
  const bool pppoeExported = Succeeded(run(*pppoe));
  NetworkServices::setShared(nullptr);
  ASSERT_TRUE(pppoeExported);
  // 3100__ is the attributes, then an empty name and an empty version, each after its underscore.
  EXPECT_EQ(pppoe->basePath(), itemFolder("network_pppoe", "3100__"));
  EXPECT_TRUE(read(pppoe->basePath() + "/display.html")
                  .contains("<tr class=\"ui-widget-content ui-datatable-even\" id=\"row0\">\n<td>isp</td>\n"
                            "<td>user@isp</td>\n<td>\n<div class=\"mask\">**********</div>\n"
                            "<div class=\"password\" style=\"display:none\">ppp-secret</div>"));

  const auto applications = KCExporterFactory::exporterForSettingType(KCSettingTypeSystemApplication);
  ASSERT_TRUE(Succeeded(run(*applications)));
  EXPECT_EQ(applications->basePath(), itemFolder("system_application", "1000__"));
  EXPECT_TRUE(read(applications->basePath() + "/display.html").contains("<td>Editor</td>\n<td>2.1</td>\n"));
  EXPECT_TRUE(errors.codes.isEmpty());
}

TEST_F(KCTypeExportersTest, TwoMailAccountsGiveOnePageEach) {
  // The list order decides the page numbers: Work is detail1, Home & Garden detail2.
  writeMailAccounts({
      QVariantMap{{"AccountType", "POPAccount"},
                  {"AccountName", "Work"},
                  {"Hostname", "pop.example.com"},
                  {"Username", "alice"},
                  {"PortNumber", 995}},
      QVariantMap{{"AccountType", "IMAPAccount"},
                  {"AccountName", "Home & Garden"},
                  {"Hostname", "imap.example.net"},
                  {"Username", "bob"},
                  {"PortNumber", 993}},
  });
  // The keychain is empty, so the export must succeed without a stored password for either
  // account.
  testing::ScopedKeychain keychain(std::make_shared<testing::InMemoryKeychain>());
  const auto exporter = KCExporterFactory::mailerExporterForSettingType(KCSettingTypeMailAccount, 0);
  ASSERT_TRUE(Succeeded(run(*exporter)));

  // No Mail application is set up here, and the version field then reads "not found", space
  // included.
  EXPECT_EQ(exporter->basePath(), itemFolder("mail_account", "2000_Mail_not found"));
  const QString first = read(exporter->basePath() + "/detail1.html");
  const QString second = read(exporter->basePath() + "/detail2.html");
  EXPECT_TRUE(first.contains("pop.example.com"));
  // Each page is checked for the other account's server as well, so one page with both accounts
  // would fail.
  EXPECT_FALSE(first.contains("imap.example.net"));
  EXPECT_TRUE(second.contains("Home &amp; Garden"));
  EXPECT_TRUE(second.contains("imap.example.net"));  // an IMAP account's incoming server
  EXPECT_FALSE(second.contains("pop.example.com"));
  EXPECT_FALSE(QFile::exists(exporter->basePath() + "/detail3.html"));
  // The numbered pages take the place of display.html.
  EXPECT_FALSE(QFile::exists(exporter->basePath() + "/display.html"));
}

TEST_F(KCTypeExportersTest, CancelDuringTheMailSummaryEndsTheExportWithErrorSix) {
  writeMailAccounts({QVariantMap{{"AccountType", "POPAccount"}, {"AccountName", "Work"}}});
  const auto exporter = KCExporterFactory::mailerExporterForSettingType(KCSettingTypeMailSummary, 0);
  // Messages are made as they are read, which lets the test cancel at an exact point. The callback
  // uses the exporter by reference, so the exporter is declared first.
  auto mailbox = std::make_shared<FakeMailbox>(50, [&](qsizetype index) {
    if (index == 2) exporter->stop();  // the user cancels while the third message is read
    return MailMessage{QStringLiteral("Subject %1").arg(index), {}, {}, {}};
  });
  testing::ScopedMailApplication application(
      std::make_shared<FakeMailApplication>(QList<std::shared_ptr<MailAccount>>{
          std::make_shared<FakeMailAccount>(QList<std::shared_ptr<MailMailbox>>{mailbox})}));

  EXPECT_FALSE(Succeeded(run(*exporter)));
  EXPECT_EQ(errors.codes, QList<int>({6}));
  // Indexes 0, 1 and 2 were read: the message during which stop() came is finished, and the other
  // 47 are not touched.
  EXPECT_EQ(mailbox->read(), 3);
  EXPECT_EQ(exporter->context().resultType(), KCResultTypeFailure);
  EXPECT_EQ(exporter->context().errorString(), "（バックアップ）");
  // A cancelled export leaves not even the base folder behind.
  EXPECT_FALSE(QFileInfo::exists(home.path("Settings")));
}

TEST_F(KCTypeExportersTest, DesktopExportPacksThePictureAndNamesItsOwnFailure) {
  // The space and the & show the two uses of the name: unchanged as a zip entry, escaped on the
  // page.
  const QString picture = home.writeFile("Pictures/sea & sky.jpg", testing::pictureBytes("JPEG"));
  home.writePlist("Library/Preferences/ByHost/com.apple.screensaver.0123.plist",
                  {{"moduleDict",
                    QVariantMap{{"path", "/Library/Screen Savers/Flurry.saver"}, {"moduleName", "Flurry"}}}});
  // The test keeps its own pointer to the shared fake, so clearing the list later changes what the
  // next exporter sees.
  auto desktop = std::make_shared<testing::FakeDesktopPicture>();
  desktop->screenList = {{"main", picture, {}}};
  DesktopPicture::setShared(desktop);

  const auto exporter = KCExporterFactory::exporterForSettingType(KCSettingTypeDesktop);
  ASSERT_TRUE(Succeeded(run(*exporter)));
  EXPECT_EQ(exporter->basePath(), itemFolder("desktop", "1100__"));
  ZipArchive zip;
  QStringList names;
  ASSERT_TRUE(zip.UnzipOpenFile(exporter->basePath() + "/backup.zip"));
  // The callback collects entry names during unpacking, which also proves that the entries can be
  // extracted.
  ASSERT_TRUE(
      zip.UnzipFileTo(home.path("unpacked"), true, [&](const QString& name, bool*) { names << name; }));
  // The bare file name, without the Pictures folder it came from.
  EXPECT_EQ(names, QStringList({"sea & sky.jpg"}));
  const QString page = read(exporter->basePath() + "/display.html");
  EXPECT_TRUE(page.contains("sea &amp; sky.jpg"));
  EXPECT_TRUE(page.contains("Flurry"));

  // Without a desktop background service there is nothing to export, and the item says what it
  // could not get.
  desktop->screenList = {};
  // A new exporter, so its context has no trace of the successful run.
  const auto failing = KCExporterFactory::exporterForSettingType(KCSettingTypeDesktop);
  EXPECT_FALSE(Succeeded(run(*failing)));
  DesktopPicture::setShared(nullptr);
  EXPECT_EQ(errors.codes, QList<int>({5}));
  // This type replaces the general backup text seen in the other failure tests with its own.
  EXPECT_EQ(failing->context().errorString(), "（壁紙かスクリーンセーバー取得）");
}

}  // namespace
}  // namespace kc
