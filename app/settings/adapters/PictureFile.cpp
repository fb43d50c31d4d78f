#include "adapters/PictureFile.h"

#include <QFile>

#include "core/KCError.h"

namespace kc::PictureFile {
namespace {

constexpr qint64 kHeadBytes = 32;

quint32 littleEndian32(const QByteArray& bytes, int at) {
  quint32 value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | quint8(bytes[at + i]);
  return value;
}

quint32 bigEndian32(const QByteArray& bytes, int at) {
  quint32 value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | quint8(bytes[at + i]);
  return value;
}

quint16 littleEndian16(const QByteArray& bytes, int at) {
  return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
}

// Beyond the magic bytes each check reads a field that text cannot hold (a NUL, a size), so that
// a text file that happens to begin with "BM" or "GIF89a" is no picture.
bool isPng(const QByteArray& head) {
  return head.size() >= 24 && head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR" &&
         bigEndian32(head, 16) != 0 && bigEndian32(head, 20) != 0;
}

bool isJpeg(const QByteArray& head) { return head.startsWith("\xff\xd8\xff"); }

bool isGif(const QByteArray& head) {
  return head.size() >= 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a")) &&
         littleEndian16(head, 6) != 0 && littleEndian16(head, 8) != 0;
}

bool isWebp(const QByteArray& head) {
  if (head.size() < 16 || !head.startsWith("RIFF") || head.mid(8, 4) != "WEBP") return false;
  const QByteArray chunk = head.mid(12, 4);
  return chunk == "VP8 " || chunk == "VP8L" || chunk == "VP8X";
}

bool isBmp(const QByteArray& head) {
  if (head.size() < 18 || !head.startsWith("BM")) return false;
  // The size of the header that follows tells its version; there are only these.
  switch (littleEndian32(head, 14)) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
      return true;
    default:
      return false;
  }
}

bool isTiff(const QByteArray& head) {
  return head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4));
}

// An ISO media file whose major brand is a still image (HEIF, AVIF), not a video.
bool isHeif(const QByteArray& head) {
  static const QByteArrayList brands{"heic", "heix", "heim", "heis", "mif1", "avif"};
  return head.size() >= 12 && head.mid(4, 4) == "ftyp" && brands.contains(head.mid(8, 4));
}

bool hasPictureSignature(const QByteArray& head) {
  return isPng(head) || isJpeg(head) || isGif(head) || isWebp(head) || isBmp(head) || isTiff(head) ||
         isHeif(head);
}

}  // namespace

bool isPicture(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && hasPictureSignature(file.read(kHeadBytes));
}

Error notAPictureError() {
  return KCExtensions::errorWithKCErrorCode(KCErrorFormat, QString::fromUtf8(kNotAPictureText));
}

Error tooLargeError() {
  return KCExtensions::errorWithKCErrorCode(KCErrorFormat, QString::fromUtf8(kTooLargeText));
}

}  // namespace kc::PictureFile
