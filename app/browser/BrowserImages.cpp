/*
 * Finds pictures by name in the main bundle and shows them in labels, where the presence of a gif
 * decides between a movie and a drawing.
 */
#include "BrowserImages.h"

#include <QLabel>
#include <QMovie>

#include "Bundle.h"
#include "SvgIcon.h"

namespace kc {

namespace {

QString moviePath(const QString& name) {
  return Bundle::mainBundle().pathForResource(name, QStringLiteral("gif"), QStringLiteral("icons"));
}

}  // namespace

bool isAnimatedImage(const QString& name) { return !moviePath(name).isEmpty(); }

QMovie* bundleMovie(const QString& name, QObject* parent) {
  const QString path = moviePath(name);
  if (path.isEmpty()) return nullptr;
  return new QMovie(path, "gif", parent);
}

void showBundleImage(QLabel& label, const QString& name, int size, bool animating) {
  // The label keeps the movie of the last animated image shown in it, so it is made once.
  QMovie* movie = label.movie();
  // The old movie is detached before it is deleted, so the label is not left pointing at a
  // destroyed object.
  if (movie && movie->objectName() != name) {
    label.setMovie(nullptr);
    delete movie;
    movie = nullptr;
  }
  if (!movie && isAnimatedImage(name)) {
    movie = bundleMovie(name, &label);
    // The object name is what the check above compares on the next call.
    movie->setObjectName(name);
    movie->setScaledSize(QSize(size, size));
    label.setMovie(movie);
  }
  if (!movie) {
    label.setPixmap(bundleSvgIcon(name).pixmap(size, size));
    return;
  }
  if (animating) {
    movie->start();
  } else {
    // Stopping leaves the movie at the frame it had reached, hence the jump back.
    movie->stop();
    movie->jumpToFrame(0);
  }
}

}  // namespace kc
