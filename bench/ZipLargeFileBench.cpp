// Zips one large file and extracts it again through ZipArchive, printing the process's peak
// resident memory after each step, to show that it stays bounded whatever the file's size.
// Run by hand (under /usr/bin/time -v for a second opinion on the peak):
//
//   kc_zip_large_file_bench [size in MiB, default 512] [password]
//
// The source file is sparse (it reads as zeros), in a temporary folder removed at the end.
#include <sys/resource.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "zip/ZipArchive.h"

namespace {

long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class PrintingDelegate : public ZipArchive::Delegate {
 public:
  void ErrorMessage(const QString& msg) override { std::fprintf(stderr, "%s\n", qPrintable(msg)); }
};

void report(const char* step, qint64 startedMs) {
  std::printf("%-8s %7.1f s, peak resident %ld KiB\n", step,
              double(QDateTime::currentMSecsSinceEpoch() - startedMs) / 1000.0, peakResidentKiB());
}

}  // namespace

int main(int argc, char** argv) {
  const qint64 sizeMiB = argc > 1 ? std::atoll(argv[1]) : 512;
  const QString password = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  QTemporaryDir dir;
  if (sizeMiB <= 0 || !dir.isValid()) {
    std::fprintf(stderr, "usage: %s [size in MiB] [password]\n", argv[0]);
    return 2;
  }
  const QString source = dir.filePath("large.bin");
  const QString archive = dir.filePath("large.zip");
  {
    QFile file(source);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(sizeMiB * 1024 * 1024)) return 1;
  }
  std::printf("%lld MiB %s, peak resident before %ld KiB\n", sizeMiB,
              password.isEmpty() ? "without a password" : "with a password", peakResidentKiB());

  qint64 started = QDateTime::currentMSecsSinceEpoch();
  ZipArchive zip;
  PrintingDelegate delegate;
  zip.setDelegate(&delegate);
  if (!zip.CreateZipFile2(archive, password) || !zip.addFileToZip(source, "large.bin") ||
      !zip.CloseZipFile2()) {
    std::fprintf(stderr, "zipping failed\n");
    return 1;
  }
  report("zipped", started);
  QFile::remove(source);

  started = QDateTime::currentMSecsSinceEpoch();
  if (!zip.UnzipOpenFile(archive, password) || !zip.UnzipFileTo(dir.filePath("out"), true) ||
      !zip.UnzipCloseFile()) {
    std::fprintf(stderr, "extracting failed\n");
    return 1;
  }
  report("unzipped", started);
  const qint64 extracted = QFileInfo(dir.filePath("out/large.bin")).size();
  std::printf("archive %lld bytes, extracted %lld bytes\n", QFileInfo(archive).size(), extracted);
  return extracted == sizeMiB * 1024 * 1024 ? 0 : 1;
}
