/*
 * Scales pictures into fixed-size thumbnails and writes images out as JPEG. The two steps are
 * separate: thumnail() leaves transparent margins, and writeToFile() flattens them onto white just
 * before encoding.
 */
#include "ImageThumbnail.h"

#include <QPainter>
#include <QSaveFile>
#include <algorithm>

namespace kc::Thumbnail {
namespace {

constexpr int kJpegQuality = 50;

// Where the scaled image goes inside the target: the smaller of the two scale factors fits the
// image, and the free room on the other axis is split evenly on both sides.
QRectF placement(const QSize& source, const QSize& target) {
  // Equal sizes skip the float arithmetic, so the image is drawn unscaled.
  if (source == target) return QRectF(QPointF(0, 0), QSizeF(target));
  const float widthFactor = float(target.width()) / float(source.width());
  const float heightFactor = float(target.height()) / float(source.height());
  // 200x100 into 128x128 gives factors 0.64 and 1.28; 0.64 wins, the drawing is 128x64 and its top
  // lies at 32.
  const float scale = std::min(widthFactor, heightFactor);
  const QSizeF drawn(source.width() * scale, source.height() * scale);
  QPointF origin(0, 0);
  if (widthFactor < heightFactor)
    origin.setY((target.height() - drawn.height()) * 0.5);
  else if (heightFactor < widthFactor)
    origin.setX((target.width() - drawn.width()) * 0.5);
  return QRectF(origin, drawn);
}

}  // namespace

QImage thumnail(const QImage& image, const QSize& target) {
  // A non-null image has no zero side, so placement() can divide by its width and height.
  if (image.isNull() || target.isEmpty()) return {};
  QImage result(target, QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(placement(image.size(), target), image);
  return result;
}

bool writeToFile(const QImage& image, const QString& path) {
  if (image.isNull()) return false;
  QImage opaque(image.size(), QImage::Format_RGB32);
  opaque.fill(Qt::white);
  {
    // The inner block ends the painter before the image is encoded.
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Set before any image data is written.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (!opaque.save(&file, "JPEG", kJpegQuality)) {
    // Discards the temporary file, so whatever was at the path stays.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace kc::Thumbnail
