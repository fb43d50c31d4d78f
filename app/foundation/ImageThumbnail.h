// Thumbnails of pictures: an image scaled to fit a fixed size, centred, and written as JPEG.
// Stateless; callable from any thread (QImage and QPainter on images need no GUI thread).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kc::Thumbnail {

// A new image of exactly `target` size holding `image` scaled to fit with its proportions kept
// and centred; the uncovered margins are transparent. A null image when `image` is null or
// either size is empty.
QImage thumnail(const QImage& image, const QSize& target);

// Writes the image to the path as JPEG at quality 50, atomically (a partial file never appears
// under the path), readable by the user only. Transparent parts become white, as JPEG has no
// transparency.
bool writeToFile(const QImage& image, const QString& path);

}  // namespace kc::Thumbnail
