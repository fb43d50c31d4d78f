#include "adapters/PictureFile.h"

#include <QFile>
#include <QImageReader>
#include <QSet>

#include "core/KCError.h"

namespace kc::PictureFile {
namespace {

// The formats as the image reader names them when it reads them from the content.
const QSet<QByteArray>& pictureFormats() {
  static const QSet<QByteArray> formats{"png", "jpeg", "gif", "bmp", "webp", "tiff"};
  return formats;
}

}  // namespace

bool isPicture(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&file);
  // The name is not evidence: "key.png" holding a key is no picture.
  reader.setDecideFormatFromContent(true);
  return pictureFormats().contains(reader.format()) && reader.size().isValid();
}

Error notAPictureError() {
  return KCExtensions::errorWithKCErrorCode(KCErrorFormat, QString::fromUtf8(kNotAPictureText));
}

}  // namespace kc::PictureFile
