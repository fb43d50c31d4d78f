/*
 * Runs real importers against fakes of the address book, Wi-Fi, keychain, authorization and
 * desktop, and against browser files in a temporary home. The usual path is to copy a fixture item
 * into the home, make an importer, run it with a recording delegate, and then compare the returned
 * error, the recorded events, the context and what reached the fake or the file. The fakes are
 * installed as shared instances by the fixture's constructor and taken out by its destructor.
 * Tests with a table of cases reuse one home, so files made by an earlier case can still be there
 * in a later one.
 */
#include "backup/KCImporter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>

#include "Authorization.h"
#include "QtTestPrinters.h"
#include "adapters/KCDesktop.h"
#include "backup/KCAddressBookImporter.h"
#include "backup/KCBrowserBookmarkImporter.h"
#include "backup/KCDesktopImporter.h"
#include "backup/KCExporter.h"
#include "backup/KCImporterFactory.h"
#include "backup/KCNetworkWiFiImporter.h"
#include "backup/KCZipArchiver.h"
#include "core/ChromeInstallations.h"
#include "core/KCError.h"
#include "testsupport/BrowserTestData.h"
#include "testsupport/FakeDesktop.h"
#include "testsupport/FakeNetworkServices.h"
#include "testsupport/InMemoryKeychain.h"
#include "testsupport/MemoryAddressBook.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"
#include "testsupport/TestPictures.h"

namespace kc {
namespace {

using testing::Succeeded;

// A failed item's context shows exactly this when no reason was named; a named reason follows it
// without a separator.
const QString kImportText = QString::fromUtf8("（インポート）");

// Writes the callbacks down as strings in the order they arrive. running() is asked inside the
// callback, so "running=yes" in both the begin and the end entry shows that the flag is raised
// before the first callback and lowered after the last.
class ImporterEvents : public KCImporterDelegate {
 public:
  void didBeginImporter(KCImporter* importer) override { events << "begin running=" + running(importer); }
  void didEndImporter(KCImporter* importer) override { events << "end running=" + running(importer); }
  void importer(KCImporter*, const Error& error) override {
    events << QStringLiteral("error %1").arg(error.code);
  }
  static QString running(KCImporter* importer) { return importer->running() ? "yes" : "no"; }
  QStringList events;
};

// An importer whose payload application stops every import, as a user's cancel would.
class StoppingImporter : public KCAddressBookImporter {
 protected:
  // The stop comes after export.json was loaded but before the payload is fetched, so the abort
  // check in payloadForKey() is what ends the run.
  bool loadJSONObject() override {
    stop();
    return KCAddressBookImporter::loadJSONObject();
  }
};

// An importer that refuses every version but the one this system writes.
class VersionCheckingImporter : public KCAddressBookImporter {
 public:
  // The version check comes after loadJSONFile(), so JSONObject() already holds this run's
  // document. If the document has no version member, value() gives an invalid QVariant, which does
  // not equal the string, and the file is refused.
  bool validateVersion() override {
    return JSONObject().toMap().value(kKCExportVersionKey) == QString(kKCExportVersion);
  }
};

class KCImporterTest : public ::testing::Test {
 protected:
  // The members are initialized before this body runs, so the fakes exist when they are installed.
  // The fixture keeps its own pointers to three of them, through which the tests prepare answers
  // and inspect calls.
  KCImporterTest() {
    AddressBook::setShared(addressBook_);
    WiFiClient::setShared(wifi_);
    Keychain::setShared(std::make_shared<testing::InMemoryKeychain>());
    Authorization::setFactory([] { return std::make_shared<testing::FakeAuthorization>(true); });
    DesktopPicture::setShared(desktop_);
    // A single screen called "main", the name a case uses when it wants the desktop to refuse the
    // picture.
    desktop_->screenList = {{"main", std::nullopt, {{"picture-options", "zoom"}}}};
    wifi_->interfaces["wlan0"] = {};
  }
  // The shared instances outlive a single test, so each is reset here; otherwise the next test in
  // the process would start with this one's fakes.
  ~KCImporterTest() override {
    AddressBook::setShared(nullptr);
    WiFiClient::setShared(nullptr);
    Keychain::setShared(nullptr);
    Authorization::setFactory({});
    DesktopPicture::setShared(nullptr);
  }

  // A copy of the fixture item folder in the home, so that a test may add to it.
  QString item(const QString& fixture) {
    // QFile::copy() does not overwrite, so an export.json already in the folder is kept as it is.
    // Its result is ignored: a fixture without the file simply gives a folder without export.json.
    const QString folder = home_.makeDir("items/" + fixture);
    QFile::copy(QStringLiteral(KC_IMPORT_TESTDATA_DIR "/%1/export.json").arg(fixture),
                folder + "/export.json");
    return folder;
  }

  // Runs the importer on the folder with the recorder as delegate.
  std::optional<Error> run(KCImporter& importer, const QString& folder) {
    // The recorder belongs to the fixture and collects across runs. A test that compares the exact
    // list of events after several imports has to clear it before each one.
    importer.setDelegate(&events_);
    importer.setBasePath(folder);
    return importer.import();
  }

  // Reads back the file on disk, not anything the importer holds. If the file cannot be opened the
  // expectation fails and the result is an empty map, so callers get no crash.
  QVariantMap chromeBookmarkBar() const {
    QFile file(home_.path(".config/google-chrome/Default/Bookmarks"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll())
        .toVariant()
        .toMap()
        .value("roots")
        .toMap()
        .value("bookmark_bar")
        .toMap();
  }

  // Declared first, so it is constructed before the fakes and destroyed after them.
  testing::SettingsTestHome home_;
  std::shared_ptr<testing::MemoryAddressBook> addressBook_ = std::make_shared<testing::MemoryAddressBook>();
  std::shared_ptr<testing::FakeWiFiClient> wifi_ = std::make_shared<testing::FakeWiFiClient>();
  std::shared_ptr<testing::FakeDesktopPicture> desktop_ = std::make_shared<testing::FakeDesktopPicture>();
  ImporterEvents events_;
};

TEST_F(KCImporterTest, FactoryMakesTheImporterOfEachImportableType) {
  // The temporary importer lives until the end of the full expression, so the cast pointer is only
  // tested for null here and not kept.
  EXPECT_TRUE(dynamic_cast<KCAddressBookImporter*>(KCImporterFactory::importerForSettingType(0).get()));
  EXPECT_TRUE(dynamic_cast<KCBrowserBookmarkImporter*>(KCImporterFactory::importerForSettingType(2).get()));
  EXPECT_TRUE(dynamic_cast<KCNetworkWiFiImporter*>(KCImporterFactory::importerForSettingType(8).get()));
  EXPECT_TRUE(dynamic_cast<KCDesktopImporter*>(KCImporterFactory::importerForSettingType(11).get()));
  KCContext context;
  // Takes values below, between and above the four importable types. All three factory methods
  // must give null for them, which covers the null checks before the context is set.
  for (int type : {-1, 1, 3, 5, 9, 12, 15}) {
    context.setSettingType(type);
    EXPECT_FALSE(KCImporterFactory::importerForSettingType(type)) << type;
    EXPECT_FALSE(KCImporterFactory::browserImporterForSettingType(type, 0)) << type;
    EXPECT_FALSE(KCImporterFactory::importerWithContext(context)) << type;
  }
  EXPECT_EQ(KCImporterFactory::browserImporterForSettingType(2, 1)->context().browserType(), 1);
  context = KCContext::contextWithString("20260301091500_m_3100__");
  // The factory chooses by the context's setting type, so it is set explicitly after parsing the
  // string. The comparison below then shows that the importer works on the given context and not
  // on a fresh one.
  context.setSettingType(KCSettingTypeNetworkWiFi);
  EXPECT_EQ(KCImporterFactory::importerWithContext(context)->context().string(), context.string());
}

// Runs all four kinds in one test, five imports in total because the address book is imported
// twice. The event counts at the end cover all five.
TEST_F(KCImporterTest, EachKindIsImportedFromItsExportFile) {
  auto addressBook = KCImporterFactory::importerForSettingType(KCSettingTypeAddressbook);
  EXPECT_TRUE(Succeeded(run(*addressBook, item("addressbook"))));
  ASSERT_EQ(addressBook_->people().size(), 1);
  EXPECT_EQ(addressBook_->people()[0].values.value(kABFirstNameProperty), QString::fromUtf8("花子"));

  // Another device's layout, version and extra members are read all the same.
  addressBook = KCImporterFactory::importerForSettingType(KCSettingTypeAddressbook);
  EXPECT_TRUE(Succeeded(run(*addressBook, item("addressbook-v2"))));
  EXPECT_EQ(addressBook_->people().size(), 2);

  // The bookmarks are added to an existing profile, so Chrome's file has to be in place before the
  // import.
  ASSERT_TRUE(testing::installBrowserTestData("chrome/Default/Bookmarks",
                                              home_.path(".config/google-chrome/Default/Bookmarks")));
  const auto bookmarks = KCImporterFactory::browserImporterForSettingType(KCSettingTypeBrowserBookmark, 2);
  EXPECT_TRUE(Succeeded(run(*bookmarks, item("bookmarks"))));
  // The import is expected as a folder at the end of the bookmark bar, so the last child is the
  // new one and its first entry is the item's "Work".
  const QVariantMap imported = chromeBookmarkBar().value("children").toList().last().toMap();
  EXPECT_EQ(imported.value("children").toList().value(0).toMap().value("name"), "Work");

  const auto wifi = KCImporterFactory::importerForSettingType(KCSettingTypeNetworkWiFi);
  EXPECT_TRUE(Succeeded(run(*wifi, item("wifi"))));
  ASSERT_EQ(wifi_->added.size(), 1);
  EXPECT_EQ(wifi_->added[0].ssid, "Home");
  EXPECT_EQ(wifi_->added[0].passphrase, "home-pass");

  // The picture comes out of the item's archive.
  const QString desktopItem = item("desktop");
  KCZipArchiver packer;
  packer.setTargetPath(home_.writeFile("Pictures/beach.jpg", testing::pictureBytes("JPEG")));
  // The archive goes into the copied item folder next to export.json, since the desktop importer
  // reads both files from its base path.
  packer.setArchiveFilePath(desktopItem + "/backup.zip");
  ASSERT_TRUE(Succeeded(packer.archive()));
  const auto desktop = KCImporterFactory::importerForSettingType(KCSettingTypeDesktop);
  EXPECT_TRUE(Succeeded(run(*desktop, desktopItem)));
  ASSERT_EQ(desktop_->calls.size(), 1);
  // The picture set must be the one unpacked into the restored pictures folder, not the file in
  // Pictures that was packed above.
  EXPECT_EQ(desktop_->calls[0].path, QDir(KCDesktop::restoredPicturesPath()).filePath("beach.jpg"));

  // addressBook now points to the second address book importer, so four contexts are checked for
  // five runs.
  for (const KCImporter* importer : {addressBook.get(), bookmarks.get(), wifi.get(), desktop.get()})
    EXPECT_EQ(importer->context().resultType(), KCResultTypeSuccess);
  EXPECT_EQ(events_.events.count("begin running=yes"), 5);
  EXPECT_EQ(events_.events.count("end running=yes"), 5);
  EXPECT_EQ(events_.events.filter("error").size(), 0) << events_.events.join(", ").toStdString();
}

// Each case provokes one failure and expects the same sequence: begin, a single error, end. The
// error code must be the same in the return value and in the delegate's event.
TEST_F(KCImporterTest, FailuresFailTheItemAndTheDelegateHearsTheFirstError) {
  struct Case {
    const char* name;
    // Makes a new importer for each case, so a raised abort flag or a recorded outcome cannot
    // carry over to the next one.
    std::function<std::unique_ptr<KCImporter>()> make;
    QString fixture;  // the item folder; empty: none given
    int code;
  };
  const auto addressBook = [] { return KCImporterFactory::importerForSettingType(KCSettingTypeAddressbook); };
  // The code depends on where the run ends. For the Wi-Fi fixture, the document parses and is an
  // object, but the address book's payload key is missing, which gives 7. For a document that is
  // not an object, payloadForKey() throws, which gives 5.
  const std::vector<Case> cases = {
      {"no base path", addressBook, "", KCErrorInvalidParameter},
      {"no export.json", addressBook, "empty", KCErrorFileNotFound},
      {"another kind's file", addressBook, "wifi", KCErrorFormat},
      {"invalid JSON", addressBook, "invalid", KCErrorFormat},
      {"not an object", addressBook, "not-an-object", KCErrorInternal},
      {"no browser", [] { return KCImporterFactory::importerForSettingType(KCSettingTypeBrowserBookmark); },
       "bookmarks", KCErrorInternal},
      {"unknown browser", [] { return KCImporterFactory::browserImporterForSettingType(2, 3); }, "bookmarks",
       KCErrorInternal},
      {"stopped", [] { return std::make_unique<StoppingImporter>(); }, "addressbook", KCErrorAborted},
      {"address book refuses", addressBook, "addressbook", KCErrorInternal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.events.clear();
    // Only the last case makes the fake refuse to save. It is set on every turn, so the value
    // never depends on the case before.
    addressBook_->failSave = QString(c.name) == "address book refuses";
    const auto importer = c.make();
    // An empty fixture name means no base path at all, which differs from "empty", a folder that
    // exists but holds no export.json.
    const std::optional<Error> failure = run(*importer, c.fixture.isEmpty() ? QString() : item(c.fixture));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, c.code) << "the first error, the one the delegate heard";
    // Comparing the whole list also proves that later errors stay silent. loadJSONFile() and
    // payloadForKey() may report first and applyItem() or an exception may follow, but the
    // delegate hears one error.
    EXPECT_EQ(events_.events,
              QStringList({"begin running=yes", QStringLiteral("error %1").arg(c.code), "end running=yes"}));
    EXPECT_EQ(importer->context().resultType(), KCResultTypeFailure);
    // None of these failures goes through reportReason(), so the text ends after the prefix.
    EXPECT_EQ(importer->context().errorString(), kImportText);
    EXPECT_FALSE(importer->running());
  }
  // Checked after all cases: neither the stopped import nor the refused save left a person behind.
  EXPECT_TRUE(addressBook_->people().isEmpty());
}

// A picture can fail at three points: it is not found, its bytes are no picture, or the desktop
// refuses to set it. In each the delegate gets one error, and its description becomes the reason
// in the item's text.
TEST_F(KCImporterTest, ADesktopPictureThatIsNotSetFailsTheItemWithItsReason) {
  struct Case {
    const char* name;
    // Null and empty differ here: the default-constructed value in the first case is null, so no
    // archive is packed.
    QByteArray archived;  // what the item's backup.zip holds as beach.jpg; null: no archive
    QStringList refusingScreens;
    QString errorDomain;
    int errorCode;
  };
  // In the second case the file is named beach.jpg but holds plain text, so the name alone does
  // not make it a picture. In the third the error keeps the fake's own domain and code 1 instead
  // of being turned into a settings error.
  const Case cases[] = {
      {"picture gone, no archive", {}, {}, kKCErrorDomain, KCErrorFileNotFound},
      {"no picture by its contents", "jpeg bytes", {}, kKCErrorDomain, KCErrorFormat},
      {"the desktop refuses it", testing::pictureBytes("JPEG"), {"main"}, "FakeDesktopPicture", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = item("desktop");
    // The cases share one item folder, so the archive of an earlier case has to go before the next
    // one decides whether to pack its own.
    QFile::remove(folder + "/backup.zip");
    if (!c.archived.isNull()) {
      KCZipArchiver packer;
      packer.setTargetPath(home_.writeFile("Pictures/beach.jpg", c.archived));
      packer.setArchiveFilePath(folder + "/backup.zip");
      ASSERT_TRUE(Succeeded(packer.archive()));
    }
    desktop_->refusingScreens = c.refusingScreens;
    QList<Error> errors;
    // This test needs the error's domain and description, which the shared recorder does not keep,
    // so a small delegate collects whole errors. It overrides only the error callback; begin and
    // end use the empty defaults.
    struct : KCImporterDelegate {
      void importer(KCImporter*, const Error& error) override { errors->append(error); }
      QList<Error>* errors;
    } delegate;
    delegate.errors = &errors;
    KCDesktopImporter importer;
    importer.setDelegate(&delegate);
    importer.setBasePath(folder);

    EXPECT_FALSE(Succeeded(importer.import()));

    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].domain, c.errorDomain);
    EXPECT_EQ(errors[0].code, c.errorCode);
    EXPECT_EQ(importer.context().resultType(), KCResultTypeFailure);
    // With the prefix and a description "x" the text is the prefix followed directly by "x", as
    // recordOutcome() joins them.
    EXPECT_EQ(importer.context().errorString(), kImportText + errors[0].description)
        << "the item names its reason";
  }
}

// The picture is set in every case; the screen saver record decides the item.
TEST_F(KCImporterTest, OnlyThisDesktopsScreenSaverThatCannotBeWrittenFailsTheItem) {
  // The fake refuses in three of the four cases, but only the record for this desktop's own module
  // fails the item. A record of another desktop or an empty one must not depend on whether writing
  // works.
  struct Case {
    const char* name;
    const char* module;  // the record's module_name; null: an empty record
    bool refusing;
    bool imported;
  };
  const Case cases[] = {
      {"this desktop's, written", "org.gnome.desktop.screensaver", false, true},
      {"this desktop's, not written", "org.gnome.desktop.screensaver", true, false},
      {"another desktop's", "Flurry", true, true},
      {"empty", nullptr, true, true},
  };
  const auto screenSaver = std::make_shared<testing::FakeScreenSaver>();
  ScreenSaver::setShared(screenSaver);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the same starting settings for each case, since a case that succeeds in writing may
    // have changed them.
    screenSaver->current = ScreenSaverSettings{"org.gnome.desktop.screensaver", "", 300, true};
    screenSaver->refusing = c.refusing;
    const QString folder = item("desktop");
    QFile json(folder + "/export.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    // The fixture's document is edited, not written from scratch, so members other than the
    // wallpaper and the screen saver stay as the fixture has them. On later turns both of those
    // are replaced again, so nothing of the previous case is left.
    QVariantMap root = QJsonDocument::fromJson(json.readAll()).toVariant().toMap();
    json.close();
    QVariantMap desktop = root.value("desktop").toMap();
    const QString picture = home_.writeFile("Pictures/beach.jpg", testing::pictureBytes("JPEG"));
    KCZipArchiver packer;
    // Every case packs to the same backup.zip, which may still be there from the case before.
    packer.setForceArchive(true);
    packer.setTargetPath(picture);
    packer.setArchiveFilePath(folder + "/backup.zip");
    ASSERT_TRUE(Succeeded(packer.archive()));
    desktop.insert("wallpaper", QVariantMap{{"path", picture}});
    desktop.insert(
        "screensaver",
        c.module ? QVariantMap{{"path", ""}, {"module_name", c.module}, {"idle_delay", 60}} : QVariantMap());
    // toMap() returned a copy, so the changed desktop part has to be put back into the root before
    // it is written.
    root.insert("desktop", desktop);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
    json.write(QJsonDocument::fromVariant(root).toJson());
    json.close();
    events_.events.clear();
    KCDesktopImporter importer;

    EXPECT_EQ(Succeeded(run(importer, folder)), c.imported);

    // A screen saver that cannot be written is reported as error 2, and the picture being set does
    // not turn the item into a success.
    EXPECT_EQ(events_.events.filter("error"), c.imported ? QStringList() : QStringList{"error 2"});
    EXPECT_EQ(importer.context().resultType(), c.imported ? KCResultTypeSuccess : KCResultTypeFailure);
  }
  // The fixture's destructor does not reset the screen saver, so the test that installed the fake
  // takes it out itself.
  ScreenSaver::setShared(nullptr);
}

// Both imports run directly one after the other, so this also checks that the second safety copy
// gets a name of its own instead of replacing the first.
TEST_F(KCImporterTest, TwoBookmarkImportsInARowEachKeepTheirOwnSafetyCopy) {
  const QString bookmarks = home_.path(".config/google-chrome/Default/Bookmarks");
  ASSERT_TRUE(testing::installBrowserTestData("chrome/Default/Bookmarks", bookmarks));
  QFile original(bookmarks);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  // Read before the first import, as the reference for the oldest copy.
  const QByteArray before = original.readAll();

  for (int import = 1; import <= 2; ++import) {
    const auto importer = KCImporterFactory::browserImporterForSettingType(KCSettingTypeBrowserBookmark, 2);
    EXPECT_TRUE(Succeeded(run(*importer, item("bookmarks")))) << import;
  }

  // The pattern needs the hyphen, so the live Bookmarks file is not counted. Taking copies[0] as
  // the first copy relies on the names sorting in the order they were made.
  const QStringList copies =
      QDir(QFileInfo(bookmarks).path()).entryList({"Bookmarks-*"}, QDir::Files, QDir::Name);
  ASSERT_EQ(copies.size(), 2) << copies.join(", ").toStdString();
  QFile first(QFileInfo(bookmarks).path() + "/" + copies[0]);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(first.readAll(), before) << "the first copy holds the bookmarks before either import";
  EXPECT_EQ(events_.events.filter("error").size(), 0) << events_.events.join(", ").toStdString();
}

// A Chromium item goes into Chromium even when Google Chrome, installed too, was used last.
TEST_F(KCImporterTest, AChromiumBookmarkItemGoesIntoChromium) {
  const QString chrome = home_.path(".config/google-chrome/Default/Bookmarks");
  const QString chromium = home_.path(".config/chromium/Default/Bookmarks");
  ASSERT_TRUE(testing::installBrowserTestData("chrome/Default/Bookmarks", chrome));
  ASSERT_TRUE(testing::installBrowserTestData("chrome/Default/Bookmarks", chromium));
  // Local State is dated 3600 seconds ahead, which makes Chrome the most recently used of the two.
  // If the importer went by last use, the import would land in Chrome and the test would fail.
  QFile lastUsed(home_.writeFile(".config/google-chrome/Local State", "{}"));
  // setFileTime() works only on an open file, hence the open without any write.
  ASSERT_TRUE(lastUsed.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      lastUsed.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
  lastUsed.close();
  const auto bytes = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  // Both files start from the same test data, so it takes a comparison of each with its own
  // earlier bytes to tell which one was written.
  const QByteArray chromeBefore = bytes(chrome);
  const QByteArray chromiumBefore = bytes(chromium);
  KCContext context = KCContext::contextWithString("20260301091500_m_0011_Chromium_120");
  context.setSettingType(KCSettingTypeBrowserBookmark);
  const auto importer = KCImporterFactory::importerWithContext(context);
  // Browser type 2 is shared by Chrome and Chromium, so the type alone does not say where the item
  // goes; the application name in the context's string does.
  ASSERT_EQ(importer->context().browserType(), 2);

  EXPECT_TRUE(Succeeded(run(*importer, item("bookmarks"))));
  EXPECT_TRUE(bytes(chrome) == chromeBefore) << "Chrome's bookmarks are left alone";
  EXPECT_TRUE(bytes(chromium) != chromiumBefore) << "Chromium's bookmarks take the import";
}

// A Chrome-kind browser that has no profile yet (its program never ran, or only its folder was
// made) takes nothing, and the item names why.
TEST_F(KCImporterTest, ABookmarkItemForAChromeKindWithoutAProfileFailsWithTheReason) {
  const QString chromeText = QString::fromUtf8(kKCErrorList[KCErrorChromeNotInstalled]);
  const QString chromiumText = QString::fromUtf8("Chromium がインストールまたは初期化されていません。");
  // The folders made by one case stay for the next. The last case therefore has Chrome's folder as
  // well as Chromium's, both without a profile, and must still name Chromium.
  struct Case {
    const char* name;
    QString application;  // the item's
    QString made;         // the folder made before the import; empty: none
    QString reason;
  };
  const Case cases[] = {
      // Where Chromium's program is present, a Chrome item goes there when Chrome is missing.
      {"no folder at all",
       "Chrome",
       {},
       ChromeInstallations::forApplication("Chrome").name == "Chrome" ? chromeText : chromiumText},
      {"Chrome's folder without a profile", "Chrome", ".config/google-chrome", chromeText},
      {"Chromium's folder without a profile", "Chromium", ".config/chromium", chromiumText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.made.isEmpty()) home_.makeDir(c.made);
    // Called after the folder is made, so that the lookup of browser folders runs against the home
    // as it is now.
    home_.refreshRoots();
    events_.events.clear();
    // For the first case this gives "20260301091500_m_0011_Chrome_120"; only the application name
    // changes between cases.
    KCContext context = KCContext::contextWithString("20260301091500_m_0011_" + c.application + "_120");
    context.setSettingType(KCSettingTypeBrowserBookmark);
    const auto importer = KCImporterFactory::importerWithContext(context);

    const std::optional<Error> failure = run(*importer, item("bookmarks"));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, KCErrorChromeNotInstalled);
    EXPECT_EQ(failure->description, c.reason);
    EXPECT_EQ(events_.events,
              QStringList({"begin running=yes", QStringLiteral("error %1").arg(KCErrorChromeNotInstalled),
                           "end running=yes"}));
    EXPECT_EQ(importer->context().resultType(), KCResultTypeFailure);
    EXPECT_EQ(importer->context().errorString(), kImportText + c.reason);
    // A failed import must not create the missing profile, neither for the browser asked for nor
    // for the other one.
    EXPECT_FALSE(QFileInfo::exists(home_.path(".config/google-chrome/Default")));
    EXPECT_FALSE(QFileInfo::exists(home_.path(".config/chromium/Default")));
  }
}

// A Firefox without a profile here, or with a profile it never ran (no places database yet), takes
// nothing, and the item names why; once the profile has its database, the import goes in.
TEST_F(KCImporterTest, ABookmarkItemForFirefoxWithoutAProfileFailsWithTheReason) {
  const QString reason = QString::fromUtf8(kKCErrorList[KCErrorFirefoxNotInstalled]);
  const QString places = home_.path(".mozilla/firefox/k3st.default/places.sqlite");
  // The cases build on each other: no folder, then the folder alone, then the database in that
  // same folder. The order matters, because the first two would not fail once places.sqlite
  // exists.
  struct Case {
    const char* name;
    QString made;  // the folder made before the import; empty: none
    bool database;
  };
  const Case cases[] = {
      {"no profile at all", {}, false},
      {"a profile folder without its database", ".mozilla/firefox/k3st.default", false},
      {"a profile with its database", ".mozilla/firefox/k3st.default", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.made.isEmpty()) home_.makeDir(c.made);
    if (c.database)
      ASSERT_TRUE(testing::installBrowserTestData("firefox/fixture.default/places.sqlite", places));
    home_.refreshRoots();
    events_.events.clear();
    KCContext context = KCContext::contextWithString("20260301091500_m_0011_Firefox_128");
    context.setSettingType(KCSettingTypeBrowserBookmark);
    const auto importer = KCImporterFactory::importerWithContext(context);
    ASSERT_EQ(importer->context().browserType(), 1);

    const std::optional<Error> failure = run(*importer, item("bookmarks"));

    if (c.database) {
      EXPECT_TRUE(Succeeded(failure));
      EXPECT_EQ(importer->context().resultType(), KCResultTypeSuccess);
      // The success case ends here; what follows checks the failure, including that no database
      // exists.
      continue;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, KCErrorFirefoxNotInstalled);
    EXPECT_EQ(failure->description, reason);
    EXPECT_EQ(events_.events,
              QStringList({"begin running=yes", QStringLiteral("error %1").arg(KCErrorFirefoxNotInstalled),
                           "end running=yes"}));
    EXPECT_EQ(importer->context().resultType(), KCResultTypeFailure);
    EXPECT_EQ(importer->context().errorString(), kImportText + reason);
    EXPECT_FALSE(QFileInfo::exists(places)) << "no database of our own making";
  }
}

// The same importer object is used for all three runs, which also shows that an outcome of one run
// does not stick to the next.
TEST_F(KCImporterTest, VersionIsCheckedOnlyWhenValidationIsForced) {
  VersionCheckingImporter importer;
  EXPECT_TRUE(Succeeded(run(importer, item("addressbook-v2"))));

  events_.events.clear();
  importer.setForceValidation(true);
  EXPECT_FALSE(Succeeded(run(importer, item("addressbook-v2"))));
  // handleVersionMismatch() reports error 8 and then throws. The list shows that the exception
  // adds no second error.
  EXPECT_EQ(events_.events, QStringList({"begin running=yes", "error 8", "end running=yes"}));
  EXPECT_EQ(importer.context().errorString(), kImportText);
  // The one person comes from the first run, made without validation. The refused run ended before
  // its payload was applied.
  EXPECT_EQ(addressBook_->people().size(), 1);

  // A stop of the earlier run does not reach an import of the next one.
  importer.stop();
  // The abort flag belongs to the KCRun, and import() does not clear it. With the old run still
  // set, payloadForKey() would throw and the import would end with error 6. Validation is still
  // forced, so this fixture must also carry the version that the check accepts.
  importer.setRun(std::make_shared<KCRun>());
  EXPECT_TRUE(Succeeded(run(importer, item("addressbook"))));
}

// The demo account's exported items of its other devices (the fake service's demo folder), each
// applied by the importer of its kind folder: bookmarks into Chrome.
TEST_F(KCImporterTest, TheDemoAccountsExportedItemsAreImportable) {
  ASSERT_TRUE(testing::installBrowserTestData("chrome/Default/Bookmarks",
                                              home_.path(".config/google-chrome/Default/Bookmarks")));
  const QMap<QString, KCSettingType> typeOfKind{{"browser_bookmark", KCSettingTypeBrowserBookmark},
                                                {"contact_addressbook", KCSettingTypeAddressbook},
                                                {"desktop", KCSettingTypeDesktop},
                                                {"network_wifi", KCSettingTypeNetworkWiFi}};
  int items = 0;
  const QDir devices(QStringLiteral(KC_FAKECLOUD_DEMO_DIR "/Settings"));
  // The folders are nested as device, "import", kind, item; each innermost folder is one item with
  // its export.json.
  for (const QString& device : devices.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QDir kinds(devices.filePath(device + "/import"));
    for (const QString& kind : kinds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      // A kind folder that the map does not know fails the test instead of being skipped, so a new
      // kind in the demo data has to be added to the map.
      ASSERT_TRUE(typeOfKind.contains(kind)) << kind.toStdString();
      const QDir folder(kinds.filePath(kind));
      for (const QString& item : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        SCOPED_TRACE((device + '/' + kind + '/' + item).toStdString());
        // Browser type 2 is put into the context for every kind, so one call serves them all.
        const auto importer = KCImporterFactory::browserImporterForSettingType(typeOfKind[kind], 2);
        EXPECT_TRUE(Succeeded(run(*importer, folder.filePath(item))));
        ++items;
      }
    }
  }
  // The count, 2 + 4 + 3 = 9, keeps the test from passing when the folder is missing and the loops
  // never run.
  EXPECT_EQ(items, 9);  // the Studio Mac's 2, the Office PC's 4 and the Pocket Phone's 3
  EXPECT_EQ(wifi_->added.size(), 2);
  EXPECT_EQ(desktop_->calls.size(), 1);
}

}  // namespace
}  // namespace kc
