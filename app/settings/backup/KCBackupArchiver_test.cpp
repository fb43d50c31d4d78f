/*
 * Checks which archiver the factory makes for a setting type, what a browser backup leaves on
 * disk, and how failures show. The tests work on a temporary home and listen through a recorder
 * that keeps error codes in order. A failure is looked at from three sides: the return value of
 * backup(), the code the delegate hears, and the result and text left in the archiver's context.
 */
#include "backup/KCBackupArchiver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "QtTestPrinters.h"
#include "backup/KCBackupArchiverFactory.h"
#include "backup/KCBrowserBackupArchiver.h"
#include "backup/KCMailerBackupArchiver.h"
#include "backup/testsupport/TestRuns.h"
#include "backup/KCiTunesBackupArchiver.h"
#include "core/KCConstants.h"
#include "core/KCError.h"
#include "core/KCManager.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

using testing::Succeeded;

// Keeps the codes in the order they arrive, so a comparison with a one-element list also proves
// that an error was reported once and not twice.
class ErrorRecorder : public KCZipArchiverDelegate {
 public:
  void archiver(KCZipArchiver*, const Error& error) override { codes << error.code; }
  QList<int> codes;
};

class KCBackupArchiverTest : public ::testing::Test {
 protected:
  // The browser archiver of the type, in the test's run, with the recorder as its delegate.
  std::unique_ptr<KCBackupArchiver> browserArchiver(int browserType) {
    auto archiver = KCBackupArchiverFactory::browserArchiverForBrowserTypes(browserType);
    archiver->setRun(run_);
    archiver->setDelegate(&errors_);
    return archiver;
  }

  // The order of the members matters: run_ is initialised from a path of home_, so home_ has to be
  // declared first.
  testing::SettingsTestHome home_;
  const std::shared_ptr<KCRun> run_ = testing::manualTestRun(home_.path("Settings"));
  ErrorRecorder errors_;
};

TEST_F(KCBackupArchiverTest, FactoryMakesTheArchiverOfEachBackedUpType) {
  EXPECT_TRUE(
      dynamic_cast<KCBrowserBackupArchiver*>(KCBackupArchiverFactory::archiverForSettingType(1).get()));
  EXPECT_TRUE(
      dynamic_cast<KCMailerBackupArchiver*>(KCBackupArchiverFactory::archiverForSettingType(5).get()));
  EXPECT_TRUE(
      dynamic_cast<KCiTunesBackupArchiver*>(KCBackupArchiverFactory::archiverForSettingType(12).get()));
  // The values include the direct neighbours of 1 and 12 and numbers at or beyond both ends, so a
  // lookup that picked the nearest row would be noticed.
  for (int type : {-1, 0, 2, 11, 13, 15})
    EXPECT_FALSE(KCBackupArchiverFactory::archiverForSettingType(type)) << type;

  const auto browser = KCBackupArchiverFactory::browserArchiverForBrowserTypes(2);
  EXPECT_EQ(browser->context().settingType(), KCSettingTypeBrowser);
  EXPECT_EQ(browser->context().browserType(), 2);
  EXPECT_EQ(browser->context().attributes(), CreateKCAttributes(0, 0, 1, 1));
  const auto mailer = KCBackupArchiverFactory::mailerArchiverForMailerTypes(1);
  EXPECT_EQ(mailer->context().settingType(), KCSettingTypeMail);
  EXPECT_EQ(mailer->context().mailerType(), 1);
}

TEST_F(KCBackupArchiverTest, BrowserDataFolderIsZippedIntoTheItemFolder) {
  home_.writeFile("Library/Safari/History.db", "history");
  home_.writeFile("Library/Safari/LocalStorage/site.localstorage", "storage");
  const auto archiver = browserArchiver(0);
  ASSERT_TRUE(Succeeded(archiver->backup()));

  const KCContext& context = archiver->context();
  EXPECT_EQ(context.resultType(), KCResultTypeSuccess);
  EXPECT_EQ(context.appName(), "Safari");
  // The item folder's name joins the run's time stamp and mark, the item number, the application
  // and its version. The test home holds Safari's data but no Safari application, so "not found"
  // stands where the version goes.
  EXPECT_EQ(archiver->basePath(),
            home_.path("Settings/DEV1/import/" + KCManager::settingTypeDictionary().value(1) + "/" +
                       "20260301091500_m_0011_Safari_not found"));
  const QString zipFile = archiver->basePath() + "/backup.zip";
  ZipArchive zip;
  QStringList names;
  ASSERT_TRUE(zip.UnzipOpenFile(zipFile));
  ASSERT_TRUE(zip.UnzipFileTo(home_.path("x"), true, [&](const QString& name, bool*) { names << name; }));
  // The names are relative to the data folder: "History.db" has no "Safari/" in front, while the
  // subfolder "LocalStorage" is kept. The list is compared in order.
  EXPECT_EQ(names, QStringList({"History.db", "LocalStorage/site.localstorage"}));
  EXPECT_TRUE(errors_.codes.isEmpty());

  // A second backup into the same item folder needs the force flag.
  const auto again = browserArchiver(0);
  // The item folder is preset to the one just filled, so the new archiver meets the existing
  // backup.zip there.
  again->setBasePath(archiver->basePath());
  EXPECT_FALSE(Succeeded(again->backup()));
  EXPECT_EQ(errors_.codes, QList<int>{KCErrorFileExists});
  EXPECT_EQ(again->context().resultType(), KCResultTypeFailure);
  // The same archiver is used again after its failure, so this also shows that a failed backup()
  // does not block a later one.
  again->setForceArchive(true);
  EXPECT_TRUE(Succeeded(again->backup()));
}

TEST_F(KCBackupArchiverTest, FailuresMarkTheContextWithTheBackupErrorText) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KCBackupArchiver>()> make;
    int code;
    KCResultType result;  // the context's afterwards
  };
  // The first two cases mark the context as failed. The two unknown application numbers report an
  // error to the delegate but leave the context's result at none and its text empty. No case sets
  // a run, so these failures must come about without one.
  const std::vector<Case> cases = {
      {"browser not installed", [] { return KCBackupArchiverFactory::browserArchiverForBrowserTypes(2); },
       KCErrorFileNotFound, KCResultTypeFailure},
      {"no setting type", [] { return std::make_unique<KCBackupArchiver>(); }, KCErrorInvalidParameter,
       KCResultTypeFailure},
      {"unknown browser type", [] { return KCBackupArchiverFactory::browserArchiverForBrowserTypes(3); },
       KCErrorInvalidParameter, KCResultTypeNone},
      {"unknown mailer type", [] { return KCBackupArchiverFactory::mailerArchiverForMailerTypes(-1); },
       KCErrorInvalidParameter, KCResultTypeNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder is shared by the cases; without clearing it, the second case would see two
    // codes.
    errors_.codes.clear();
    const auto archiver = c.make();
    archiver->setDelegate(&errors_);
    EXPECT_FALSE(Succeeded(archiver->backup()));
    EXPECT_EQ(errors_.codes, QList<int>{c.code});
    EXPECT_EQ(archiver->context().resultType(), c.result);
    // The text is expected only together with a failure result; the trailing space belongs to it.
    EXPECT_EQ(archiver->context().errorString(),
              c.result == KCResultTypeFailure ? QString::fromUtf8("（バックアップ） ") : QString());
  }
}

}  // namespace
}  // namespace kc
