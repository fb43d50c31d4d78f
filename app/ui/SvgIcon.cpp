/*
 * Draws a bundled SVG into one icon holding eight square pixmaps, 16 to 64 pixels, and keeps it by
 * name for later calls.
 */
#include "SvgIcon.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "AppLog.h"
#include "Bundle.h"

namespace kc {

QIcon bundleSvgIcon(const QString& name) {
  static QHash<QString, QIcon> drawn;
  if (const auto found = drawn.constFind(name); found != drawn.cend()) return *found;

  const QString path = Bundle::mainBundle().pathForResource(name, "svg", "icons");
  QSvgRenderer renderer(path);
  if (path.isEmpty() || !renderer.isValid()) {
    KC_LOG("", "Failed:icon[%s]", qUtf8Printable(name));
    // Failures are not stored, so the next request for this name tries and logs again.
    return {};
  }
  QIcon icon;
  for (const int size : {16, 19, 22, 24, 32, 38, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  drawn.insert(name, icon);
  return icon;
}

}  // namespace kc
