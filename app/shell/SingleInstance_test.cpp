// The one-instance check with two objects in one test process, in a private temporary folder.
#include "SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLocalSocket>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>

#include "AppLog.h"
#include "Paths.h"
#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "testsupport/ShellTestApplication.h"

namespace kc {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  // A socket file as an instance that crashed leaves it: bound, with nobody listening.
  static void leaveDeadSocket(const QString& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), name.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }

  ShellApplication& app_ = testing::shellTestApplication();
  testing::TempHome home_;
};

TEST_F(SingleInstanceTest, ALaterStartHandsReopenToTheFirstAndEnds) {
  const QString path = SingleInstance::defaultSocketPath();
  ASSERT_FALSE(path.isEmpty());
  EXPECT_TRUE(path.startsWith(QString::fromStdString(home_.tmp().string())));

  SingleInstance first;
  int reopened = 0;
  first.setReopenHandler([&] { ++reopened; });
  ASSERT_EQ(first.claim(), SingleInstance::Role::First);
  EXPECT_TRUE(QFileInfo(path).permissions() & QFile::WriteOwner);
  EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::WriteGroup | QFile::WriteOther));

  for (int start = 1; start <= 2; ++start) {
    SingleInstance later;
    later.setReopenHandler([] { ADD_FAILURE() << "the later start was reopened"; });
    EXPECT_EQ(later.claim(), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(testing::processEventsUntil([&] { return reopened == start; }));
  }
}

TEST_F(SingleInstanceTest, ASocketLeftByAnInstanceThatIsGoneIsTakenOver) {
  const QString path = SingleInstance::defaultSocketPath();
  leaveDeadSocket(path);
  ASSERT_TRUE(QFileInfo::exists(path));

  SingleInstance first;
  EXPECT_EQ(first.claim(), SingleInstance::Role::First);
  SingleInstance later;
  EXPECT_EQ(later.claim(), SingleInstance::Role::HandedOver);
}

TEST_F(SingleInstanceTest, AfterTheFirstEndsTheNextStartIsTheFirstAgain) {
  {
    SingleInstance first;
    ASSERT_EQ(first.claim(), SingleInstance::Role::First);
  }
  SingleInstance next;
  EXPECT_EQ(next.claim(), SingleInstance::Role::First);
}

// A start made while the first quits neither hands over to it nor runs beside it: it waits until
// the first is gone and then is the first itself.
TEST_F(SingleInstanceTest, AStartDuringTheQuitWaitsForTheFirstToEnd) {
  auto first = std::make_unique<SingleInstance>();
  first->setReopenHandler([] { ADD_FAILURE() << "a quitting instance was reopened"; });
  ASSERT_EQ(first->claim(), SingleInstance::Role::First);
  first->stopListening();

  AppLog::Capture log;
  std::future<SingleInstance::Role> later = std::async(std::launch::async, [] {
    SingleInstance instance;
    return instance.claim();
  });
  ASSERT_TRUE(testing::processEventsUntil([&] { return log.contains("waiting for the instance lock"); }));
  EXPECT_FALSE(QFileInfo::exists(SingleInstance::defaultSocketPath()));
  first.reset();  // the process ends

  EXPECT_EQ(later.get(), SingleInstance::Role::First);
}

TEST_F(SingleInstanceTest, OtherRequestsDoNotReopen) {
  SingleInstance first;
  int reopened = 0;
  first.setReopenHandler([&] { ++reopened; });
  ASSERT_EQ(first.claim(), SingleInstance::Role::First);

  AppLog::Capture log;
  for (const QByteArray& request : {QByteArray("quit\n"), QByteArray("reopen now\n"), QByteArray(200, 'x')}) {
    QLocalSocket peer;
    peer.connectToServer(SingleInstance::defaultSocketPath());
    ASSERT_TRUE(peer.waitForConnected(5000));
    peer.write(request);
    peer.waitForBytesWritten(5000);
    // The instance ends each connection after one request, or once it is too long to be one.
    EXPECT_TRUE(testing::processEventsUntil([&] { return peer.state() == QLocalSocket::UnconnectedState; }));
  }
  EXPECT_EQ(reopened, 0);
  EXPECT_TRUE(log.contains("Failed:SingleInstance::request[quit]"));
}

TEST_F(SingleInstanceTest, WithoutAPrivateTemporaryFolderTheProgramRunsUnchecked) {
  // The folder's place is taken by a file, so it cannot be made.
  std::ofstream(QFileInfo(Paths::privateTemporaryDirectoryPath()).filePath().toStdString()) << "a file";
  AppLog::Capture log;
  SingleInstance instance;
  EXPECT_EQ(instance.claim(), SingleInstance::Role::Unchecked);
}

}  // namespace
}  // namespace kc
