// Downloads a client update of a given size from a loopback server through the update's own
// download (UpdateDownload.h), which saves it as it arrives, and prints the process's peak
// resident memory, to show that it stays bounded whatever the body's size. Run by hand (under
// /usr/bin/time -v for a second opinion on the peak):
//
//   kc_update_download_bench [size in MiB, default 1024]
//
// The body is zeros, sent with its Content-Length; the file goes to a temporary folder removed at
// the end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "Dispatch.h"
#include "UpdateDownload.h"

namespace {

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Serves one request on `listener` with `size` zero bytes, then closes.
void serveZeros(int listener, qint64 size) {
  const int client = accept(listener, nullptr, nullptr);
  if (client < 0) return;
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = read(client, buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, std::size_t(got));
  }
  const std::string header =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size) +
      "\r\nConnection: close\r\n\r\n";
  bool ok = send(client, header.data(), header.size(), MSG_NOSIGNAL) == ssize_t(header.size());
  static const std::string zeros(1 << 20, '\0');
  for (qint64 sent = 0; ok && sent < size;) {
    const std::size_t chunk = std::size_t(std::min<qint64>(qint64(zeros.size()), size - sent));
    const ssize_t put = send(client, zeros.data(), chunk, MSG_NOSIGNAL);
    ok = put > 0;
    sent += put;
  }
  close(client);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kc::Dispatch::setMainQueue(nullptr);
  const qint64 sizeMiB = argc > 1 ? std::atoll(argv[1]) : 1024;
  QTemporaryDir dir;
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (sizeMiB <= 0 || !dir.isValid() || listener < 0 ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "usage: %s [size in MiB]\n", argv[0]);
    return 2;
  }
  std::thread server(serveZeros, listener, sizeMiB * 1024 * 1024);
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/client/kestrum-cloud_9.9.9_amd64.deb")
                     .arg(ntohs(address.sin_port)));
  const QString destination = dir.filePath(kc::installerFileName(url));
  std::printf("%lld MiB, peak resident before %ld KiB\n", sizeMiB, peakResidentKiB());

  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  // The bench takes any size: the cap is the program's own business.
  const std::optional<kc::Error> failure = kc::downloadInstaller(
      url, QStringLiteral("update"), [](const QUrl&) { return true; }, destination, sizeMiB << 20);
  server.join();
  close(listener);
  std::printf("%s in %.1f s, %lld bytes saved, peak resident %ld KiB\n",
              failure ? qUtf8Printable(failure->description) : "downloaded",
              double(QDateTime::currentMSecsSinceEpoch() - started) / 1000.0,
              QFileInfo::exists(destination) ? QFileInfo(destination).size() : 0LL, peakResidentKiB());
  return failure ? 1 : 0;
}
