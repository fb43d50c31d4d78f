// A backup, a restore and an import run, each made a second time in one process after a first
// run that was stopped and differs in what it can (a backup's date, kind and types; a restore's
// and an import's types), give exactly what the same run gives as the only run of a fresh
// process: nothing of one run reaches the next.
//
// The fresh process is this test program again, started with kChildKind naming the run to make;
// it prints that run's outcome as lines starting with kOutcomePrefix.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdlib>
#include <iostream>
#include <map>

#include "AddressBook.h"
#include "Bundle.h"
#include "ChildProgram.h"
#include "Dispatch.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "adapters/KCApplication.h"
#include "adapters/RunningApplications.h"
#include "backup/KCBackupController.h"
#include "backup/KCRestoreController.h"
#include "backup/KCRun.h"
#include "backup/testsupport/TestRuns.h"
#include "core/KCManager.h"
#include "testsupport/FakeRunningApplications.h"
#include "testsupport/MemoryAddressBook.h"
#include "backup/testsupport/RestoreTestData.h"
#include "testsupport/SettingsTestHome.h"
#include "zip/ZipArchive.h"

namespace kc {
namespace {

constexpr const char* kChildKind = "KC_SETTINGS_RUN_KIND";
constexpr const char* kOutcomePrefix = "outcome: ";
constexpr const char* kSafariItem = "20260301091500_m_0011_Safari_17.0";
constexpr const char* kContactsItem = "20260301091500_m_1100_Contacts_14.0";

enum class Kind { Backup, Restore, Import };
const std::map<std::string, Kind> kKinds{
    {"backup", Kind::Backup}, {"restore", Kind::Restore}, {"import", Kind::Import}};

// The first run differs from the second in what it can, and is stopped as soon as it begins.
enum class Which { StoppedFirst, Second };

class Recorder : public KCBackupControllerDelegate, public KCRestoreControllerDelegate {
 public:
  explicit Recorder(bool stopAtBegin) : stopAtBegin_(stopAtBegin) {}
  void didBeginBackupController(KCBackupController* controller) override {
    lines << "begin";
    if (stopAtBegin_) controller->stop();
  }
  void didEndBackupController(KCBackupController*, const KCResultRows& rows) override { end(rows); }
  void backupController(KCBackupController*, float, qint64 current, qint64 total, int type) override {
    lines << QStringLiteral("progress %1/%2 type %3").arg(current).arg(total).arg(type);
  }
  void backupController(KCBackupController*, const Error& error) override {
    lines << QStringLiteral("error %1").arg(error.code);
  }
  void didBeginRestoreController(KCRestoreController* controller) override {
    lines << "begin";
    if (stopAtBegin_) controller->stop();
  }
  void didEndRestoreController(KCRestoreController*, const KCResultRows& rows) override { end(rows); }
  void restoreController(KCRestoreController*, float, qint64 current, qint64 total, int type) override {
    lines << QStringLiteral("progress %1/%2 type %3").arg(current).arg(total).arg(type);
  }
  void restoreController(KCRestoreController*, const Error& error) override {
    lines << QStringLiteral("error %1").arg(error.code);
  }

  QStringList lines;

 private:
  void end(const KCResultRows& rows) {
    lines << "end";
    for (const KCResultRow& row : rows) lines << "row " + row.name + ": " + row.result;
  }
  const bool stopAtBegin_;
};

// Each file below the folder by its relative path: a zip archive by its entries and their
// contents, any other file by a digest of its content with the home written as "{home}".
QStringList filesOf(const QString& folder, const testing::SettingsTestHome& home) {
  QStringList files;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(folder).relativeFilePath(path);
    if (path.endsWith(".zip")) {
      const QString unpacked = home.makeDir("unpacked/" + relative);
      ZipArchive zip;
      const bool read = zip.UnzipOpenFile(path) && zip.UnzipFileTo(unpacked, true);
      zip.UnzipCloseFile();
      files << relative + (read ? " [" + testing::treeText(unpacked).join(", ") + "]" : " unreadable");
      continue;
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray content = file.readAll().replace(home.path("").toUtf8(), "{home}/");
    files << relative + " " + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
  }
  files.sort();
  return files;
}

QStringList backupRun(Which which, const testing::SettingsTestHome& home) {
  home.writeFile("Library/Safari/History.db", "history");
  home.writeFile("Music/iTunes/iTunes Library.xml", "not a library");
  const bool first = which == Which::StoppedFirst;
  const auto run = std::make_shared<KCRun>(KCRun::Settings{
      .processDate = first ? QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC) : testing::kTestRunDate,
      .autoFlag = first,
      .deviceID = "DEV1",
      .basePath = home.path("Settings")});
  Recorder recorder(first);
  KCBackupController controller(run);
  controller.setDelegate(&recorder);
  controller.setBackupSettingTypes({KCSettingTypeBrowser});
  controller.setExportSettingTypes(
      first ? QList<int>{KCSettingTypeiTunesPlaylist}
            : QList<int>{KCSettingTypeSystemApplication, KCSettingTypeiTunesPlaylist});
  controller.start();
  return recorder.lines + filesOf(home.path("Settings"), home);
}

// Restores (or imports) the items of a backup run: Safari's data folder and one person.
QStringList restoreRun(Kind kind, Which which, const testing::SettingsTestHome& home) {
  const QString device = home.path("Settings/DEV1/import/");
  testing::writeBackupZip(device + "browser/" + kSafariItem, {{"Bookmarks.plist", "restored"}});
  testing::writeFiles(device + "contact_addressbook/" + kContactsItem,
                      {{"export.json", R"({"addressbook": [{"givenName": "Hanako"}], "version": "1.0"})"}});
  testing::writeFiles(home.path("Library/Safari"), {{"Bookmarks.plist", "mine"}});
  const auto running = std::make_shared<testing::FakeRunningApplications>();
  running->start(kKCSafariBundleId, 1);
  RunningApplications::setShared(running);
  const auto addressBook = std::make_shared<testing::MemoryAddressBook>();
  AddressBook::setShared(addressBook);

  Recorder recorder(which == Which::StoppedFirst);
  const auto controller =
      std::make_shared<KCRestoreController>(testing::manualTestRun(home.path("Settings")));
  controller->setDelegate(&recorder);
  controller->setRouteJSONObject(
      KCRouteFile::Route{{"browser", {kSafariItem}}, {"contact_addressbook", {kContactsItem}}});
  controller->setRestoreSettingTypes(kind == Kind::Restore ? QList<int>{KCSettingTypeBrowser} : QList<int>{});
  controller->setImportSettingTypes(kind == Kind::Import ? QList<int>{KCSettingTypeAddressbook}
                                                         : QList<int>{});
  controller->setEnabledBrowserTypes({0});
  controller->start();
  Dispatch::waitForGlobalQueue();

  QStringList outcome = recorder.lines;
  outcome << "safari " + testing::treeText(home.path("Library/Safari")).join(", ");
  outcome << QStringLiteral("set aside %1").arg(testing::setAsideCopies(home.path("Library/Safari")).size());
  for (const ABPerson& person : addressBook->people())
    outcome << "person " + person.values.value(kABFirstNameProperty);
  outcome << running->requests();
  RunningApplications::setShared(nullptr);
  AddressBook::setShared(nullptr);
  return outcome;
}

// The outcome of one run in a home of its own.
QStringList outcomeOf(Kind kind, Which which) {
  const testing::ScopedEnv bundleDir("KESTRUM_BUNDLE_DIR", KC_BUNDLE_DIR);
  Bundle::resetMainBundle();
  const testing::SettingsTestHome home;
  QStringList outcome = kind == Kind::Backup ? backupRun(which, home) : restoreRun(kind, which, home);
  Bundle::resetMainBundle();
  return outcome;
}

QStringList outcomeInAFreshProcess(const std::string& kind) {
  const testing::ScopedEnv childKind(kChildKind, kind);
  const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
  testing::ChildProgram child(QFile::symLinkTarget("/proc/self/exe").toStdString(),
                              {std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()});
  QStringList outcome;
  for (const QString& line : QString::fromStdString(child.ReadRest()).split('\n'))
    if (line.startsWith(kOutcomePrefix)) outcome << line.mid(QString(kOutcomePrefix).size());
  EXPECT_EQ(child.WaitExit(), 0) << child.Error();
  return outcome;
}

TEST(SettingsRuns, ASecondRunInOneProcessGivesWhatAFreshProcessGives) {
  if (const char* kind = std::getenv(kChildKind)) {
    for (const QString& line : outcomeOf(kKinds.at(kind), Which::Second))
      std::cout << kOutcomePrefix << line.toStdString() << '\n';
    return;
  }
  for (const auto& [name, kind] : kKinds) {
    SCOPED_TRACE(name);
    const QStringList first = outcomeOf(kind, Which::StoppedFirst);
    const QStringList second = outcomeOf(kind, Which::Second);
    EXPECT_TRUE(first.contains("error 6")) << first.join('\n').toStdString();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, outcomeInAFreshProcess(name));
  }
}

}  // namespace
}  // namespace kc
