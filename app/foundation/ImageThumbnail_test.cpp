/*
 * Checks the thumbnail geometry by probing single pixels of solid-colour images, then writes one
 * thumbnail and reads it back. Coverage is judged by alpha, placement by probes just inside and
 * just outside the expected rectangle.
 */
#include "ImageThumbnail.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImageReader>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

QImage solid(const QSize& size, Qt::GlobalColor color) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// Half-covered edge pixels have an alpha below 255 and count as not covered.
bool isCovered(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) == 255; }

TEST(ThumbnailTest, ScaledImageFitsTheTargetAndIsCentred) {
  struct Case {
    QSize source;
    QSize target;
    QRect drawn;  // where the scaled image lies in the thumbnail
  };
  // The last case has fractional edges: 64/300 scales 100 rows to about 21.33, starting at about
  // 21.33, so the rectangle is rounded to rows 21 to 42.
  for (const Case& c :
       {Case{{200, 100}, {128, 128}, {0, 32, 128, 64}}, Case{{100, 200}, {128, 128}, {32, 0, 64, 128}},
        Case{{128, 128}, {128, 128}, {0, 0, 128, 128}}, Case{{16, 16}, {64, 64}, {0, 0, 64, 64}},
        Case{{300, 100}, {64, 64}, {0, 21, 64, 22}}}) {
    const QImage thumbnail = Thumbnail::thumnail(solid(c.source, Qt::red), c.target);
    ASSERT_EQ(thumbnail.size(), c.target);
    // One pixel in from the edge avoids blended border pixels.
    const QRect inside = c.drawn.adjusted(1, 1, -1, -1);
    for (const QPoint& p : {inside.topLeft(), inside.bottomRight(), inside.center()}) {
      EXPECT_TRUE(isCovered(thumbnail, p.x(), p.y())) << p.x() << "," << p.y();
      EXPECT_EQ(QColor(thumbnail.pixel(p)).red(), 255);
    }
    // Only cases with margins above and below get here; the probes lie two pixels outside the
    // drawing.
    if (c.drawn.top() > 1) {
      EXPECT_FALSE(isCovered(thumbnail, c.target.width() / 2, c.drawn.top() - 2));
      EXPECT_FALSE(isCovered(thumbnail, c.target.width() / 2, c.drawn.bottom() + 2));
    }
    if (c.drawn.left() > 1) {
      EXPECT_FALSE(isCovered(thumbnail, c.drawn.left() - 2, c.target.height() / 2));
      EXPECT_FALSE(isCovered(thumbnail, c.drawn.right() + 2, c.target.height() / 2));
    }
  }
  EXPECT_TRUE(Thumbnail::thumnail(QImage(), {128, 128}).isNull());
  EXPECT_TRUE(Thumbnail::thumnail(solid({10, 10}, Qt::red), {0, 128}).isNull());
}

TEST(ThumbnailTest, WrittenThumbnailIsAJpegWithWhiteMargins) {
  testing::TempDir dir;
  const QString path = QString::fromStdString((dir / "thumb").string());
  ASSERT_TRUE(Thumbnail::writeToFile(Thumbnail::thumnail(solid({200, 100}, Qt::blue), {128, 128}), path));

  QImageReader reader(path);
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage written = reader.read();
  ASSERT_EQ(written.size(), QSize(128, 128));
  // JPEG is lossy, so colours are compared with bounds, not exactly.
  EXPECT_GT(QColor(written.pixel(64, 64)).blue(), 200);
  EXPECT_LT(QColor(written.pixel(64, 64)).red(), 60);
  for (const QPoint& margin : {QPoint(64, 8), QPoint(64, 120)})
    EXPECT_GT(QColor(written.pixel(margin)).lightness(), 240);
  // The mask covers the group and other permission bits of QFileDevice.
  EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);

  EXPECT_FALSE(Thumbnail::writeToFile(QImage(), path + "-null"));
  EXPECT_FALSE(QFileInfo::exists(path + "-null"));
  // The parent of this path is a regular file, so opening fails.
  EXPECT_FALSE(Thumbnail::writeToFile(solid({8, 8}, Qt::red), path + "/inside-a-file"));
}

}  // namespace
}  // namespace kc
