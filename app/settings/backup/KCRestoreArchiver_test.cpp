/*
 * Runs whole restores against a temporary home, with faked running applications and a PATH of its
 * own, so that no real program or data folder is involved. The tests write a live folder and an
 * item folder, restore, then compare the folder's contents, the leftover set-aside copies, the
 * reported error codes and the context's result. Together they check that a restore either
 * replaces the folder completely or leaves it as it was.
 */
#include "backup/KCRestoreArchiver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "adapters/KCApplication.h"
#include "backup/KCBrowserRestoreArchiver.h"
#include "backup/KCMailerRestoreArchiver.h"
#include "backup/KCRestoreArchiverFactory.h"
#include "backup/KCiTunesRestoreArchiver.h"
#include "backup/testsupport/RestoreTestData.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/FakeRunningApplications.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"

namespace kc {
namespace {

using testing::Succeeded;

using testing::FakeRunningApplications;
using testing::setAsideCopies;
using testing::treeText;

// Collects the reported codes in order, so a comparison with a one-element list also proves that
// an error was reported once and not repeated.
class ErrorRecorder : public KCZipArchiverDelegate {
 public:
  void archiver(KCZipArchiver*, const Error& error) override { codes << error.code; }
  QList<int> codes;
};

// Spelled out instead of using the header's constant, so that a change of the text shows up as a
// failing test. The blank at the end is part of it.
const QString kRestoreText = QString::fromUtf8("（リストア） ");

// The running applications are a process-wide setting, so the fixture installs its fake before
// each test and removes it afterwards. The member running_ already exists when the constructor's
// body runs.
class KCRestoreArchiverTest : public ::testing::Test {
 protected:
  KCRestoreArchiverTest() { RunningApplications::setShared(running_); }
  ~KCRestoreArchiverTest() override { RunningApplications::setShared(nullptr); }

  // A browser archiver working on the item folder "item", with the recorder as delegate.
  std::unique_ptr<KCRestoreArchiver> browserArchiver(int browserType) {
    auto archiver = KCRestoreArchiverFactory::browserArchiverForBrowserTypes(browserType);
    archiver->setBasePath(itemFolder());
    // The archiver gets a plain pointer to a fixture member; the archivers are locals of the tests
    // and are gone before the fixture is.
    archiver->setDelegate(&errors_);
    return archiver;
  }
  QString itemFolder() const { return home_.path("item"); }
  QString safari() const { return home_.path("Library/Safari"); }

  // The programs of this computer: none unless a test puts one on PATH.
  void putProgram(const QString& command) const {
    QFile program(QDir(QString::fromStdString(bin_.str())).filePath(command));
    // A PATH search accepts only executable files, so the empty file needs the execute permission
    // to count as an installed program.
    if (program.open(QIODevice::WriteOnly))
      program.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  }

  testing::SettingsTestHome home_;
  // Must be declared before the two environment overrides, which read its path when they are
  // constructed.
  const testing::TempDir bin_;
  const testing::ScopedEnv path_{"PATH", bin_.str()};
  const testing::ScopedEnv dataDirs_{"XDG_DATA_DIRS", bin_.str()};
  std::shared_ptr<FakeRunningApplications> running_ = std::make_shared<FakeRunningApplications>();
  ErrorRecorder errors_;
};

TEST_F(KCRestoreArchiverTest, FactoryMakesTheArchiverOfEachArchivedType) {
  EXPECT_TRUE(
      dynamic_cast<KCBrowserRestoreArchiver*>(KCRestoreArchiverFactory::archiverForSettingType(1).get()));
  EXPECT_TRUE(
      dynamic_cast<KCMailerRestoreArchiver*>(KCRestoreArchiverFactory::archiverForSettingType(5).get()));
  const auto itunes = KCRestoreArchiverFactory::archiverForSettingType(12);
  ASSERT_TRUE(dynamic_cast<KCiTunesRestoreArchiver*>(itunes.get()));
  EXPECT_EQ(itunes->context().settingType(), KCSettingTypeiTunes);
  // The values lie just outside the three archived types: 0 and 2 around 1, 11 and 13 around 12,
  // and -1 as a negative type.
  for (int type : {-1, 0, 2, 11, 13})
    EXPECT_FALSE(KCRestoreArchiverFactory::archiverForSettingType(type)) << type;

  // The browser type 2 comes from the name "Chrome" in the string, so finding it in the archiver
  // shows that the context was handed over.
  KCContext context = KCContext::contextWithString("20260301091500_m_0011_Chrome_120");
  context.setSettingType(KCSettingTypeBrowser);
  EXPECT_EQ(KCRestoreArchiverFactory::archiverWithContext(context)->context().browserType(), 2);
  // The same context under a type without an archiver must give null, whatever browser it names.
  context.setSettingType(KCSettingTypeAddressbook);
  EXPECT_FALSE(KCRestoreArchiverFactory::archiverWithContext(context));
  EXPECT_EQ(KCRestoreArchiverFactory::mailerArchiverForMailerTypes(1)->context().mailerType(), 1);
}

TEST_F(KCRestoreArchiverTest, BrowserFolderIsReplacedByTheArchiveAndOnlyThatBrowserQuits) {
  // "Local State" is in the live folder but not in the archive; its absence afterwards proves that
  // the folder was replaced, not merged.
  testing::writeFiles(KCApplication::chromeTargetPath(),
                      {{"Default/Bookmarks", "old"}, {"Local State", "s"}});
  ASSERT_TRUE(
      testing::writeBackupZip(itemFolder(), {{"Default/Bookmarks", "new"}, {"Default/History", "h"}}));
  running_->start(kKCChromeBundleId, 10);
  running_->start(kKCSafariBundleId, 11);

  const auto archiver = browserArchiver(2);
  ASSERT_TRUE(Succeeded(archiver->restore()));
  EXPECT_EQ(treeText(KCApplication::chromeTargetPath()),
            QStringList({"Default/Bookmarks=new", "Default/History=h"}));
  EXPECT_TRUE(setAsideCopies(KCApplication::chromeTargetPath()).isEmpty());
  EXPECT_EQ(archiver->context().resultType(), KCResultTypeSuccess);
  // Safari, process 11, runs as well and must not be asked to quit; Chrome is process 10.
  EXPECT_EQ(running_->requests(), QStringList{"terminate 10"});
  EXPECT_TRUE(errors_.codes.isEmpty());
}

// A restore replaces the data folder whole, so an item goes to its own installation only; without
// it here, the item fails saying so and every folder stays as it was.
TEST_F(KCRestoreArchiverTest, ChromeAndChromiumItemsGoOnlyToTheirOwnInstallation) {
  struct Case {
    const char* name;
    QStringList installed;     // the installations whose data folder exists before the restore
    QStringList programs;      // the commands on PATH
    const char* item;          // the item's application name
    const char* restoredInto;  // null: the item fails
  };
  // An installation counts as present through its data folder or through its command on PATH. In
  // the case "Chrome's program only", Chrome has no folder yet, but "google-chrome" is found, so
  // the folder is created, while Chromium's existing folder must stay untouched.
  const Case cases[] = {
      {"both here, Chrome item", {"Chrome", "Chromium"}, {}, "Chrome", "Chrome"},
      {"both here, Chromium item", {"Chrome", "Chromium"}, {}, "Chromium", "Chromium"},
      {"only Chrome here, Chromium item", {"Chrome"}, {}, "Chromium", nullptr},
      {"only Chromium here, Chrome item", {"Chromium"}, {}, "Chrome", nullptr},
      {"Chromium never opened, Chromium item", {}, {"chromium"}, "Chromium", "Chromium"},
      {"Chromium never opened, Chrome item", {}, {"chromium"}, "Chrome", nullptr},
      {"Chrome's program only, Chrome item", {"Chromium"}, {"google-chrome"}, "Chrome", "Chrome"},
      {"both programs, only Chrome opened, Chromium item",
       {"Chrome"},
       {"chromium", "google-chrome"},
       "Chromium",
       "Chromium"},
  };
  const QMap<QString, QString> folders{{"Chrome", home_.roots().chrome},
                                       {"Chromium", home_.roots().chromium}};
  const QMap<QString, QString> notInstalled{
      {"Chrome", QString::fromUtf8("Google Chrome がインストールまたは初期化されていません。")},
      {"Chromium", QString::fromUtf8("Chromium がインストールまたは初期化されていません。")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing: data folders, programs and item folder of the case before
    // would otherwise decide this one.
    for (const QString& folder : folders) QDir(folder).removeRecursively();
    for (const QString& name : c.installed) testing::writeFiles(folders[name], {{"Local State", "old"}});
    for (const QString& command : QDir(QString::fromStdString(bin_.str())).entryList(QDir::Files))
      QFile::remove(QDir(QString::fromStdString(bin_.str())).filePath(command));
    for (const QString& command : c.programs) putProgram(command);
    QDir(itemFolder()).removeRecursively();
    // The archive holds the item's own name as content, so the restored text tells which item
    // landed in which folder.
    ASSERT_TRUE(testing::writeBackupZip(itemFolder(), {{"Default/Bookmarks", c.item}}));
    KCContext context = KCContext::contextWithString(QString("20260301091500_m_0011_%1_120").arg(c.item));
    context.setSettingType(KCSettingTypeBrowser);
    const auto archiver = KCRestoreArchiverFactory::archiverWithContext(context);
    archiver->setBasePath(itemFolder());
    errors_.codes.clear();
    archiver->setDelegate(&errors_);

    const std::optional<Error> failure = archiver->restore();

    if (c.restoredInto) {
      ASSERT_TRUE(Succeeded(failure));
      EXPECT_TRUE(errors_.codes.isEmpty());
    } else {
      ASSERT_TRUE(failure);
      // Both browsers share this error code; the description is what tells which of them is
      // missing.
      EXPECT_EQ(failure->code, KCErrorChromeNotInstalled);
      EXPECT_EQ(failure->description, notInstalled[c.item]);
      EXPECT_EQ(errors_.codes, QList<int>{KCErrorChromeNotInstalled});
      EXPECT_EQ(archiver->context().resultType(), KCResultTypeFailure);
      // The context carries the fixed text followed by the reason, while the error itself holds
      // the reason alone.
      EXPECT_EQ(archiver->context().errorString(), kRestoreText + notInstalled[c.item]);
      EXPECT_TRUE(running_->requests().isEmpty()) << "nothing is quit";
    }
    // Both folders are checked in every case. For "both here, Chrome item", Chrome must hold
    // "Default/Bookmarks=Chrome" and Chromium still "Local State=old". A folder that was neither
    // installed nor restored into must give an empty list.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
      QStringList expected;
      if (c.restoredInto && it.key() == c.restoredInto)
        expected = {QString("Default/Bookmarks=%1").arg(c.item)};
      else if (c.installed.contains(it.key()))
        expected = {"Local State=old"};
      EXPECT_EQ(treeText(it.value()), expected) << it.key().toStdString();
      EXPECT_TRUE(setAsideCopies(it.value()).isEmpty());
    }
  }
}

TEST_F(KCRestoreArchiverTest, FailedUnpackingPutsTheEarlierFolderBack) {
  struct Case {
    const char* name;
    // A default QByteArray is null, which differs from an empty one; isNull() below relies on that
    // to write no file at all.
    QByteArray archive;  // the item's backup.zip; null: none
    int code;
  };
  const std::vector<Case> cases = {
      {"no backup.zip", {}, KCErrorFileNotFound},
      {"not a zip file", "garbage", KCErrorInternal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.codes.clear();
    // Removes the archive of the previous case; in the first case the item folder is then missing
    // altogether.
    QDir(itemFolder()).removeRecursively();
    if (!c.archive.isNull()) testing::writeFiles(itemFolder(), {{"backup.zip", c.archive}});
    testing::writeFiles(safari(), {{"Bookmarks.plist", "mine"}, {"History/2026.db", "visits"}});

    const auto archiver = browserArchiver(0);
    EXPECT_FALSE(Succeeded(archiver->restore()));
    // Both files are back, the one in the subfolder too, although the folder had been set aside
    // before the unpacking failed.
    EXPECT_EQ(treeText(safari()), QStringList({"Bookmarks.plist=mine", "History/2026.db=visits"}));
    EXPECT_TRUE(setAsideCopies(safari()).isEmpty());
    EXPECT_EQ(errors_.codes, QList<int>{c.code});
    EXPECT_EQ(archiver->context().resultType(), KCResultTypeFailure);
    // No reason follows the text here, because the failure comes from the unpacking and not from a
    // check that names one.
    EXPECT_EQ(archiver->context().errorString(), kRestoreText);
  }
}

TEST_F(KCRestoreArchiverTest, ALinkedDataFolderIsSetAsideAsALinkAndNeverWrittenThrough) {
  testing::writeFiles(home_.path("Elsewhere/Safari"), {{"Bookmarks.plist", "mine"}});
  // QFile::link() does not create parent folders, so "Library" has to exist first.
  QDir().mkpath(home_.path("Library"));
  ASSERT_TRUE(QFile::link(home_.path("Elsewhere/Safari"), safari()));

  QDir().mkpath(itemFolder());  // no backup.zip: the link comes back as it was
  EXPECT_FALSE(Succeeded(browserArchiver(0)->restore()));
  // The link itself was set aside and put back: it must still be a link and point to the same
  // folder.
  EXPECT_EQ(QFileInfo(safari()).symLinkTarget(), home_.path("Elsewhere/Safari"));

  ASSERT_TRUE(testing::writeBackupZip(itemFolder(), {{"Bookmarks.plist", "backup"}}));
  EXPECT_TRUE(Succeeded(browserArchiver(0)->restore()));
  // After a successful restore a real folder stands where the link was. The folder it pointed to
  // keeps "mine", which shows that neither the unpacking nor the deletion of the set-aside copy
  // went through the link.
  EXPECT_FALSE(QFileInfo(safari()).isSymLink());
  EXPECT_EQ(treeText(safari()), QStringList{"Bookmarks.plist=backup"});
  EXPECT_EQ(treeText(home_.path("Elsewhere/Safari")), QStringList{"Bookmarks.plist=mine"});
  EXPECT_TRUE(setAsideCopies(safari()).isEmpty());
}

TEST_F(KCRestoreArchiverTest, AFolderThatDidNotExistIsMadeOnlyByASoundArchive) {
  // The second entry's name leaves the folder, so the unpacking fails after the first one.
  ASSERT_TRUE(testing::writeBackupZip(itemFolder(), {{"a", "1"}, {"qqqqqqqqqq", "2"}}));
  QFile zip(QDir(itemFolder()).filePath("backup.zip"));
  ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
  QByteArray bytes = zip.readAll();
  // Both names have ten characters, three for "../" and seven letters, so the name lengths and
  // offsets stored in the zip stay valid and just the name becomes unacceptable.
  bytes.replace("qqqqqqqqqq", "../qqqqqqq");  // in the local and the central header alike
  // readAll() left the position at the end; without the seek the changed bytes would be appended.
  // The size is the same, so nothing needs to be cut off.
  zip.seek(0);
  zip.write(bytes);
  zip.close();

  const auto archiver = KCRestoreArchiverFactory::mailerArchiverForMailerTypes(0);
  archiver->setBasePath(itemFolder());
  EXPECT_FALSE(Succeeded(archiver->restore()));
  // There was no folder to put back, so the entry "a", unpacked before the failure, must be gone
  // together with the folder made for it.
  EXPECT_FALSE(QFileInfo::exists(KCApplication::mailTargetPath()));
  EXPECT_TRUE(setAsideCopies(KCApplication::mailTargetPath()).isEmpty());
  EXPECT_EQ(archiver->context().errorString(), kRestoreText);

  // A sound archive makes the folder.
  QDir(itemFolder()).removeRecursively();
  ASSERT_TRUE(testing::writeBackupZip(itemFolder(), {{"V2/MailData/Accounts.plist", "accounts"}}));
  // A new archiver starts with a context that carries no failure from the first attempt.
  const auto again = KCRestoreArchiverFactory::mailerArchiverForMailerTypes(0);
  again->setBasePath(itemFolder());
  EXPECT_TRUE(Succeeded(again->restore()));
  EXPECT_EQ(treeText(KCApplication::mailTargetPath()), QStringList{"V2/MailData/Accounts.plist=accounts"});
}

TEST_F(KCRestoreArchiverTest, NothingIsMovedWhenTheItemCannotBeRestored) {
  // The result separates two kinds of refusal: an unsupported browser type leaves the context
  // without a result, while a missing item folder or a browser that stays open marks it failed.
  struct Case {
    const char* name;
    int browserType;
    QString basePath;
    FakeRunningApplications::Behaviour safariBehaviour;
    int code;
    KCResultType result;
  };
  const std::vector<Case> cases = {
      {"browser not recognised", -1, "item", FakeRunningApplications::Behaviour::Quits,
       KCErrorInvalidParameter, KCResultTypeNone},
      {"unknown browser type", 3, "item", FakeRunningApplications::Behaviour::Quits, KCErrorInvalidParameter,
       KCResultTypeNone},
      {"no item folder", 0, "", FakeRunningApplications::Behaviour::Quits, KCErrorInvalidParameter,
       KCResultTypeFailure},
      {"browser does not quit", 0, "item", FakeRunningApplications::Behaviour::Unkillable, KCErrorInternal,
       KCResultTypeFailure},
  };
  // The archive is sound and used by all cases, so a refusal cannot come from the unpacking.
  ASSERT_TRUE(testing::writeBackupZip(itemFolder(), {{"Bookmarks.plist", "backup"}}));
  testing::writeFiles(safari(), {{"Bookmarks.plist", "mine"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.codes.clear();
    running_->start(kKCSafariBundleId, 20, c.safariBehaviour);
    const auto archiver = browserArchiver(c.browserType);
    // An empty base path has to stay empty to reach the check for it; joined to the home path it
    // would name an existing folder.
    archiver->setBasePath(c.basePath.isEmpty() ? QString() : home_.path(c.basePath));
    EXPECT_FALSE(Succeeded(archiver->restore()));
    EXPECT_EQ(treeText(safari()), QStringList{"Bookmarks.plist=mine"});
    EXPECT_TRUE(setAsideCopies(safari()).isEmpty());
    EXPECT_EQ(errors_.codes, QList<int>{c.code});
    EXPECT_EQ(archiver->context().resultType(), c.result);
    // The error text goes with the failed result: a context left without a result must have an
    // empty text too.
    EXPECT_EQ(archiver->context().errorString(), c.result == KCResultTypeFailure ? kRestoreText : QString());
  }
}

// The iTunes restore handles two folders as a unit, the library and the device backups, and takes
// them from plain folders in the item instead of a zip.
TEST_F(KCRestoreArchiverTest, ITunesFoldersAreMovedIntoPlaceOrBothPutBack) {
  const QString library = KCApplication::itunesTagretRootPath();
  const QString devices = KCApplication::itunesDeviceBackupPath();
  testing::writeFiles(library, {{"iTunes Library.itl", "old library"}});
  testing::writeFiles(devices, {{"phone/Manifest.db", "old phone"}});
  running_->start(kKCiTunesBundleId, 30);

  // The item lacks its "iTunes" folder: nothing changes.
  testing::writeFiles(itemFolder(), {{"Backup/phone/Manifest.db", "new phone"}});
  auto archiver = KCRestoreArchiverFactory::archiverForSettingType(KCSettingTypeiTunes);
  archiver->setBasePath(itemFolder());
  EXPECT_FALSE(Succeeded(archiver->restore()));
  // The device backup alone could have been restored, but both folders must keep their old
  // content.
  EXPECT_EQ(treeText(library), QStringList{"iTunes Library.itl=old library"});
  EXPECT_EQ(treeText(devices), QStringList{"phone/Manifest.db=old phone"});
  EXPECT_TRUE(setAsideCopies(library).isEmpty());
  EXPECT_TRUE(setAsideCopies(devices).isEmpty());
  EXPECT_EQ(archiver->context().resultType(), KCResultTypeFailure);
  // Unlike the archivers that unpack a zip, a failed iTunes restore leaves the error text empty.
  EXPECT_EQ(archiver->context().errorString(), QString());

  // Completes the item. Its "Backup" folder must have survived the failed attempt, since the
  // second restore takes "new phone" from there.
  testing::writeFiles(itemFolder(), {{"iTunes/iTunes Library.itl", "new library"}});
  archiver = KCRestoreArchiverFactory::archiverForSettingType(KCSettingTypeiTunes);
  archiver->setBasePath(itemFolder());
  EXPECT_TRUE(Succeeded(archiver->restore()));
  EXPECT_EQ(treeText(library), QStringList{"iTunes Library.itl=new library"});
  EXPECT_EQ(treeText(devices), QStringList{"phone/Manifest.db=new phone"});
  EXPECT_TRUE(setAsideCopies(library).isEmpty());
  EXPECT_TRUE(setAsideCopies(devices).isEmpty());
  // The item's folders are moved and not copied, so no file remains in the item after success.
  EXPECT_TRUE(treeText(itemFolder()).isEmpty());
  // Across both restores, process 30 is asked to end just once.
  EXPECT_EQ(running_->requests(), QStringList{"terminate 30"});
}

}  // namespace
}  // namespace kc
