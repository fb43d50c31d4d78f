// The desktop's opener: the default application through an opener of the test's own, which opens
// the file or fails as xdg-open does; a chosen application started from its desktop entry, the file manager
// service on a bus of the test's own (answering from a thread of its own, as a real file manager
// answers from its process), and the folder opened through the desktop's URL handling when the
// service is missing or refuses. URLs the desktop would open go to a recorder of the test's own.
#include "DesktopWorkspace.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <mutex>
#include <optional>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/OffscreenApplication.h"
#include "testsupport/PrivateSessionBus.h"
#include "testsupport/RecordingUrlHandler.h"

namespace kc {
namespace {

void writeText(const QString& path, const QString& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

// org.freedesktop.FileManager1 on its own thread; records each ShowItems call's arguments.
class FileManagerService : public QDBusVirtualObject {
 public:
  enum class Answer { kShows, kRefuses, kNever };

  explicit FileManagerService(Answer answer) : answer_(answer) {
    thread_.start();
    moveToThread(&thread_);
  }
  ~FileManagerService() override {
    thread_.quit();
    thread_.wait();
  }
  bool registerOn(QDBusConnection& bus) {
    return bus.registerService(DesktopWorkspace::kFileManagerService) &&
           bus.registerVirtualObject(DesktopWorkspace::kFileManagerPath, this);
  }
  QList<QVariantList> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != DesktopWorkspace::kFileManagerInterface || message.member() != "ShowItems")
      return false;
    {
      std::lock_guard lock(mutex_);
      calls_ << message.arguments();
    }
    if (answer_ == Answer::kNever) return true;
    connection.send(answer_ == Answer::kRefuses
                        ? message.createErrorReply("org.freedesktop.DBus.Error.Failed", "refused")
                        : message.createReply());
    return true;
  }

 private:
  const Answer answer_;
  QThread thread_;
  mutable std::mutex mutex_;
  QList<QVariantList> calls_;
};

class DesktopWorkspaceTest : public ::testing::Test {
 protected:
  QApplication& app_ = testing::offscreenApplication();
  testing::TempDir folder_;
  const QString root_ = QString::fromStdString(folder_.str());
  testing::PrivateSessionBus bus_;
  testing::RecordingUrlHandler opened_{"file"};
};

TEST_F(DesktopWorkspaceTest, TheFileManagerShowsTheFile) {
  const QString file = root_ + "/my docs/a b.txt";
  FileManagerService service(FileManagerService::Answer::kShows);
  QDBusConnection serviceBus = bus_.connect("file-manager");
  ASSERT_TRUE(service.registerOn(serviceBus));

  EXPECT_TRUE(DesktopWorkspace(bus_.connect("client")).showInFileManager(file));

  ASSERT_EQ(service.calls().size(), 1);
  EXPECT_EQ(service.calls()[0],
            (QVariantList{QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}, QString()}));
  EXPECT_EQ(opened_.urls, QList<QUrl>());
}

TEST_F(DesktopWorkspaceTest, WithoutAFileManagerTheFilesFolderOpens) {
  const QString file = root_ + "/my docs/a b.txt";
  FileManagerService refusing(FileManagerService::Answer::kRefuses);
  QDBusConnection refusingBus = bus_.connect("refusing-file-manager");
  ASSERT_TRUE(refusing.registerOn(refusingBus));
  testing::PrivateSessionBus emptyBus;
  const struct {
    const char* situation;
    QDBusConnection bus;
  } cases[] = {
      {"the service refuses", bus_.connect("client")},
      {"no service on the bus", emptyBus.connect("client-without-service")},
      {"no bus", QDBusConnection("not-connected")},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.situation);
    opened_.urls.clear();
    EXPECT_TRUE(DesktopWorkspace(each.bus).showInFileManager(file));
    EXPECT_EQ(opened_.urls, QList<QUrl>{QUrl::fromLocalFile(root_ + "/my docs")});
  }
  EXPECT_EQ(refusing.calls().size(), 1);
}

TEST_F(DesktopWorkspaceTest, AFileManagerThatNeverAnswersGivesWayToTheFolderAfterTheTimeout) {
  const QString file = root_ + "/my docs/a b.txt";
  FileManagerService silent(FileManagerService::Answer::kNever);
  QDBusConnection serviceBus = bus_.connect("silent-file-manager");
  ASSERT_TRUE(silent.registerOn(serviceBus));

  EXPECT_TRUE(DesktopWorkspace(bus_.connect("client"), 100).showInFileManager(file));

  EXPECT_EQ(opened_.urls, QList<QUrl>{QUrl::fromLocalFile(root_ + "/my docs")});
}

// Its answer, once the opener has ended; nothing when it never answered.
std::optional<bool> openAndWait(DesktopWorkspace& workspace, const QString& path) {
  auto answers = std::make_shared<QList<bool>>();
  workspace.openFile(path, [answers](bool opened) { answers->append(opened); });
  // Bounds a hang only: the opener may take its time on a busy machine.
  const QDeadlineTimer deadline(std::chrono::seconds(60));
  while (answers->isEmpty() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  QCoreApplication::processEvents();
  EXPECT_LE(answers->size(), 1) << "answered more than once";
  return answers->isEmpty() ? std::nullopt : std::optional<bool>(answers->first());
}

TEST_F(DesktopWorkspaceTest, TheDefaultApplicationOpensOnlyWhenTheOpenerSucceeds) {
  const QString file = root_ + "/my docs/a%b.txt";
  const QString record = root_ + "/arguments";
  // The opener's exit statuses as xdg-open gives them.
  const struct {
    const char* situation;
    QString script;  // empty: no such program
    bool opened;
  } cases[] = {
      {"the opener starts the application", "printf '%s\\n' \"$@\" > '" + record + "'\nexit 0", true},
      {"no application for the type", "exit 3", false},
      {"the application does not start", "exit 4", false},
      {"the opener crashes", "kill -KILL $$", false},
      {"no opener installed", "", false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.situation);
    const QString opener = root_ + "/opener-" + QString::number(&each - cases);
    if (!each.script.isEmpty()) {
      writeText(opener, "#!/bin/sh\n" + each.script + "\n");
      ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    DesktopWorkspace workspace(QDBusConnection("not-connected"), DesktopWorkspace::kShowItemsTimeoutMs,
                               opener);

    EXPECT_EQ(openAndWait(workspace, file), std::optional<bool>(each.opened));
  }
  QFile written(record);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(written.readAll()), file + "\n");
  EXPECT_EQ(opened_.urls, QList<QUrl>());
}

TEST_F(DesktopWorkspaceTest, AChosenApplicationRunsItsExecLineWithTheFile) {
  // The program writes its arguments, one a line, then renames the list into place.
  const QString apps = root_ + "/My Apps";
  ASSERT_TRUE(QDir().mkpath(apps));
  const QString program = apps + "/record";
  const QString record = root_ + "/arguments";
  writeText(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + ".part' && mv '" + record +
                         ".part' '" + record + "'\n");
  ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString entry = apps + "/record.desktop";
  writeText(entry, "[Desktop Entry]\nType=Application\nName=Record\nExec=\"" + program +
                       "\" --title %c --open %f\n");
  const QString missing = apps + "/missing.desktop";
  writeText(missing,
            "[Desktop Entry]\nType=Application\nName=Missing\nExec=" + root_ + "/no-such-program %f\n");
  const QString noExec = apps + "/noexec.desktop";
  writeText(noExec, "[Desktop Entry]\nType=Application\nName=None\n");
  DesktopWorkspace workspace{QDBusConnection("not-connected")};
  const QString file = root_ + "/a file.txt";

  ASSERT_TRUE(workspace.openFileWithApplication(file, entry));
  // Bounds a hang only: the detached program may take its time on a busy machine.
  const QDeadlineTimer deadline(std::chrono::seconds(60));
  while (!QFile::exists(record) && !deadline.hasExpired()) QThread::msleep(10);
  ASSERT_TRUE(QFile::exists(record)) << "the program never ran";
  QFile written(record);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // %c is the entry's name.
  EXPECT_EQ(QString::fromUtf8(written.readAll()), "--title\nRecord\n--open\n" + file + "\n");

  EXPECT_FALSE(workspace.openFileWithApplication(file, missing));
  EXPECT_FALSE(workspace.openFileWithApplication(file, noExec));
  EXPECT_FALSE(workspace.openFileWithApplication(file, apps + "/absent.desktop"));
  EXPECT_EQ(opened_.urls, QList<QUrl>());
}

// An entry that hands the file to a shell inside a quoted argument, as many do: names that are
// shell code to a shell run nothing, and the program gets each path whole as one argument.
TEST_F(DesktopWorkspaceTest, ACloudNameInAQuotedShellCommandIsNeverRunAsCode) {
  const QString record = root_ + "/arguments";
  const QString program = root_ + "/record";
  writeText(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + ".part' && mv '" + record +
                         ".part' '" + record + "'\n");
  ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const testing::ScopedEnv dataHome("XDG_DATA_HOME", (root_ + "/data").toStdString());
  const QString entry = root_ + "/data/applications/record.desktop";
  ASSERT_TRUE(QDir().mkpath(root_ + "/data/applications"));
  writeText(entry, "[Desktop Entry]\nType=Application\nName=Record\nExec=sh -c \"" + program + " %f\"\n");
  // A command in a name would leave its marker in the working folder.
  const QString workingFolder = root_ + "/working";
  ASSERT_TRUE(QDir().mkpath(workingFolder));
  const QString previousFolder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(workingFolder));
  const auto restoreWorkingFolder = qScopeGuard([&previousFolder] { QDir::setCurrent(previousFolder); });
  DesktopWorkspace workspace{QDBusConnection("not-connected")};

  for (const char* name : {"$(touch marker).txt", "`touch marker`.txt", "a;touch marker;.txt",
                           "it's $(touch marker) & `touch marker` | touch marker.txt"}) {
    SCOPED_TRACE(name);
    QFile::remove(record);
    QFile::remove(workingFolder + "/marker");
    const QString file = root_ + "/downloads/" + QString::fromUtf8(name);

    ASSERT_TRUE(workspace.openFileWithApplication(file, entry));

    // Bounds a hang only: the detached program may take its time on a busy machine.
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!QFile::exists(record) && !deadline.hasExpired()) QThread::msleep(10);
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the program never ran";
    EXPECT_EQ(QString::fromUtf8(written.readAll()), "1\n" + file + "\n");
    EXPECT_EQ(QDir(workingFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }
}

}  // namespace
}  // namespace kc
