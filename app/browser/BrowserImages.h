// The cloud file window's pictures by image name. Most are still drawings,
// resources/icons/<name>.svg; the two spinners that turn while a sync or a backup runs
// ("icon_117_32", "icon_116_32") are also animations, resources/icons/<name>.gif, made from their
// drawings by scripts/make-spinners.
//
// Thread safety: main thread only (pixmaps and movies).
#pragma once

#include <QString>

class QLabel;
class QMovie;
class QObject;

namespace kc {

// Whether the image has an animation.
bool isAnimatedImage(const QString& name);

// The animation of the image, owned by the parent; nullptr when it has none.
QMovie* bundleMovie(const QString& name, QObject* parent);

// Shows the image in the label at size x size: an animated image runs while `animating` and
// otherwise stands at its first frame; a still one shows its drawing.
void showBundleImage(QLabel& label, const QString& name, int size, bool animating);

}  // namespace kc
