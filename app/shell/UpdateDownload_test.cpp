// The update's download from a loopback server that sends an endless body: the body goes to its
// file as it arrives, so the process's peak memory does not follow it, and the download is refused
// once it passes the size it may have, leaving no file.
#include "UpdateDownload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <thread>

#include "Dispatch.h"
#include "UrlErrorCodes.h"
#include "testsupport/OffscreenApplication.h"

namespace kc {
namespace {

// One request answered with a header that promises no length and zeros until the client leaves.
class EndlessBodyServer {
 public:
  EndlessBodyServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ready_ = listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(listener_, 1) == 0 &&
             getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    port_ = ntohs(address.sin_port);
    if (ready_) thread_ = std::thread([this] { serve(); });
  }
  ~EndlessBodyServer() {
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }

  bool ready() const { return ready_; }
  QUrl url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/client/kestrum-cloud_9.9.9_amd64.deb").arg(port_));
  }
  qint64 sent() const { return sent_; }

 private:
  void serve() {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, std::size_t(got));
    }
    const std::string header =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    bool open = send(client, header.data(), header.size(), MSG_NOSIGNAL) == ssize_t(header.size());
    const std::string zeros(1 << 20, '\0');
    while (open) {
      const ssize_t put = send(client, zeros.data(), zeros.size(), MSG_NOSIGNAL);
      open = put > 0;
      if (open) sent_ += put;
    }
    close(client);
  }

  int listener_ = -1;
  bool ready_ = false;
  quint16 port_ = 0;
  std::atomic<qint64> sent_{0};
  std::thread thread_;
};

// The process's peak resident memory in KiB, from the kernel's own count.
qint64 peakResidentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Starts the peak count again from the memory resident now.
bool resetPeakResident() {
  QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
  return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

TEST(UpdateDownloadTest, ABodyOverTheCapIsRefusedWithMemoryBoundedAndNothingKept) {
  testing::offscreenApplication();
  Dispatch::setMainQueue(nullptr);  // the download's modal loop runs on Qt's main queue
  EndlessBodyServer server;
  ASSERT_TRUE(server.ready());
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  constexpr qint64 kCap = qint64(96) << 20;
  if (!resetPeakResident()) GTEST_SKIP() << "the kernel does not reset the peak count";
  const qint64 before = peakResidentKiB();

  const std::optional<Error> failure = downloadInstaller(
      server.url(), QStringLiteral("update"), [](const QUrl&) { return true; }, folder.filePath("update.deb"),
      kCap);

  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, UrlError::kDataLengthExceedsMaximum) << failure->description.toStdString();
  EXPECT_GE(server.sent(), kCap) << "the refusal came once the body passed the cap";
  EXPECT_LT(peakResidentKiB() - before, (kCap >> 10) / 3) << "the body was held in memory";
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
}

}  // namespace
}  // namespace kc
