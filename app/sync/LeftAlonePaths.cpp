/*
 * Composes paths to normal form C both on insert and on look-up, so either spelling matches.
 */
#include "LeftAlonePaths.h"

namespace kc {

void LeftAlonePaths::add(const QString& path) {
  paths_.insert(path.normalized(QString::NormalizationForm_C));
}

bool LeftAlonePaths::covers(const QString& path) const {
  if (paths_.isEmpty()) return false;
  const QString composed = path.normalized(QString::NormalizationForm_C);
  if (paths_.contains(composed)) return true;
  // For /a/b/c this tries /a/b, then /a; the leading slash ends the loop.
  for (qsizetype slash = composed.lastIndexOf(QLatin1Char('/')); slash > 0;
       slash = composed.lastIndexOf(QLatin1Char('/'), slash - 1)) {
    if (paths_.contains(composed.left(slash))) return true;
  }
  return false;
}

}  // namespace kc
