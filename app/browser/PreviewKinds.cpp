/*
 * Builds one rule per preview kind from the configured lists and limits, then tests a file's
 * extension and size against each rule in turn, collecting the matches in rule order.
 */
#include "PreviewKinds.h"

#include <cmath>

#include "Properties.h"

namespace kc {
namespace {

std::optional<quint64> megabytes(const std::optional<double>& limit) {
  // Without a limit the kind matches no file. The range check comes before the cast, which is
  // undefined for a negative or infinite value.
  if (!limit || !std::isfinite(*limit) || *limit < 0) return std::nullopt;
  // The cast drops the fraction before the shift: 1.5 becomes 1, or 1,048,576 bytes.
  return quint64(*limit) << 20;
}

}  // namespace

PreviewKinds PreviewKinds::fromProperties(const Properties& properties) {
  return PreviewKinds({
      {PreviewKind::Text, properties.textPreviewExt().value_or(QStringList()),
       megabytes(properties.textPreviewMaxMBSize())},
      {PreviewKind::Picture, properties.imagePreviewExt().value_or(QStringList()),
       megabytes(properties.imagePreviewMaxMBSize())},
      {PreviewKind::Movie, properties.moviePreviewExt().value_or(QStringList()),
       megabytes(properties.moviePreviewMaxMBSize())},
      {PreviewKind::Music, properties.musicPreviewExt().value_or(QStringList()),
       megabytes(properties.musicPreviewMaxMBSize())},
  });
}

QList<PreviewKind> PreviewKinds::kindsFor(const QString& name, quint64 size) const {
  const QString extension = pathExtension(name);
  QList<PreviewKind> kinds;
  if (extension.isEmpty()) return kinds;
  for (const PreviewKindRule& rule : rules_)
    if (rule.maxSize && size <= *rule.maxSize && rule.extensions.contains(extension, Qt::CaseInsensitive))
      kinds.append(rule.kind);
  return kinds;
}

QString PreviewKinds::pathExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // The test covers both no dot (-1) and a leading dot (0).
  return dot > 0 ? name.mid(dot + 1) : QString();
}

}  // namespace kc
