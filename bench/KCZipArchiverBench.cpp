// Packs a folder shaped like a browser profile (many small files, a few large ones, half of the
// bytes compressible text and half random) with KCZipArchiver, then the same folder with
// `zip -r -6`, and prints both times, their ratio and our peak resident memory (the whole
// process's, the folder's generation included); then has `unzip -t` test our archive when unzip
// is installed. Run by hand; needs the zip program (Debian's "zip" package):
//
//   kc_zip_archiver_bench [size in MiB, default 200]
//
// The folder and both archives live in a temporary folder removed at the end. The files are
// freshly written, so both runs read them from the page cache.
#include <sys/resource.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

#include "backup/KCZipArchiver.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

long peakResidentKiB(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_maxrss;
}

// Writes `size` bytes in 64 KiB pieces: words of a small vocabulary (deflates like text and
// databases) or random bytes (like cached images, which do not deflate).
bool writeFile(const QString& path, qint64 size, bool compressible, std::mt19937& random) {
  static const char* const kWords[] = {"user_pref",  "bookmark", "https://", "example", "session", "0",
                                       "moz_places", "visit",    "true",     "cookie",  "\n",      "id="};
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray piece;
  piece.reserve(64 * 1024 + 16);
  for (qint64 left = size; left > 0;) {
    piece.clear();
    const qint64 want = std::min<qint64>(left, 64 * 1024);
    while (piece.size() < want) {
      if (compressible) {
        piece.append(kWords[random() % std::size(kWords)]).append(' ');
      } else {
        const quint32 value = random();
        piece.append(reinterpret_cast<const char*>(&value), sizeof value);
      }
    }
    piece.truncate(want);
    if (file.write(piece) != want) return false;
    left -= want;
  }
  return true;
}

// About a third of the bytes in 4 large files, the rest in files of 1 to 64 KiB spread over
// nested folders.
bool makeProfile(const QString& root, qint64 totalBytes, int* fileCount) {
  std::mt19937 random(20240601);
  qint64 written = 0;
  int count = 0;
  for (int i = 0; i < 4; ++i) {
    const qint64 size = totalBytes / 12;
    if (!writeFile(QStringLiteral("%1/large%2.sqlite").arg(root).arg(i), size, i % 2 == 0, random))
      return false;
    written += size;
    ++count;
  }
  while (written < totalBytes) {
    const qint64 size = std::min<qint64>(totalBytes - written, 1024 + random() % (63 * 1024));
    const QString path =
        QStringLiteral("%1/cache2/d%2/e%3/f%4").arg(root).arg(count % 16).arg(count % 7).arg(count);
    if (!writeFile(path, size, count % 2 == 0, random)) return false;
    written += size;
    ++count;
  }
  *fileCount = count;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const qint64 sizeMiB = argc > 1 ? std::atoll(argv[1]) : 200;
  QTemporaryDir dir;
  if (sizeMiB <= 0 || !dir.isValid()) {
    std::fprintf(stderr, "usage: %s [size in MiB]\n", argv[0]);
    return 2;
  }
  const QString zipProgram = QStandardPaths::findExecutable(QStringLiteral("zip"));
  if (zipProgram.isEmpty()) {
    std::fprintf(stderr, "the zip program is missing (apt-get install zip)\n");
    return 2;
  }
  const QString profile = dir.filePath(QStringLiteral("profile"));
  int files = 0;
  if (!makeProfile(profile, sizeMiB * kMiB, &files)) {
    std::fprintf(stderr, "could not write the folder\n");
    return 1;
  }
  std::printf("folder: %lld MiB in %d files, peak resident before %ld KiB\n", sizeMiB, files,
              peakResidentKiB(RUSAGE_SELF));

  const QString ours = dir.filePath(QStringLiteral("ours.zip"));
  kc::KCZipArchiver archiver;
  archiver.setTargetPath(profile);
  archiver.setArchiveFilePath(ours);
  QElapsedTimer timer;
  timer.start();
  if (const std::optional<kc::Error> failure = archiver.archive()) {
    std::fprintf(stderr, "KCZipArchiver failed: %s\n", qUtf8Printable(failure->description));
    return 1;
  }
  const double oursSeconds = double(timer.nsecsElapsed()) / 1e9;
  const long oursPeak = peakResidentKiB(RUSAGE_SELF);

  const QString theirs = dir.filePath(QStringLiteral("zip.zip"));
  QProcess zip;
  zip.setWorkingDirectory(profile);
  timer.restart();
  zip.start(zipProgram,
            {QStringLiteral("-r"), QStringLiteral("-6"), QStringLiteral("-q"), theirs, QStringLiteral(".")});
  if (!zip.waitForFinished(-1) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0) {
    std::fprintf(stderr, "zip failed: %s\n", zip.readAllStandardError().constData());
    return 1;
  }
  const double zipSeconds = double(timer.nsecsElapsed()) / 1e9;

  std::printf("KCZipArchiver: %6.2f s, archive %lld bytes, peak resident %ld KiB\n", oursSeconds,
              QFileInfo(ours).size(), oursPeak);
  std::printf("zip -r -6:     %6.2f s, archive %lld bytes\n", zipSeconds, QFileInfo(theirs).size());
  std::printf("ratio (ours / zip): %.2f (target <= 1.25), peak under 32 MiB: %s\n", oursSeconds / zipSeconds,
              oursPeak < 32 * 1024 ? "yes" : "no");

  // A second reader's opinion of our archive, when one is installed.
  const QString unzipProgram = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  if (unzipProgram.isEmpty()) return 0;
  QProcess unzip;
  unzip.start(unzipProgram, {QStringLiteral("-tqq"), ours});
  const bool tested =
      unzip.waitForFinished(-1) && unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
  std::printf("unzip -t of our archive: %s\n", tested ? "ok" : "FAILED");
  return tested ? 0 : 1;
}
