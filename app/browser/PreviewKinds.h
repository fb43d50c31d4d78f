// Which previews a cloud file qualifies for. Each kind has a list of file extensions and a size
// limit in MiB from Properties; a file qualifies for a kind when its name's extension equals an
// entry of the list, ignoring case, and its size is at most the limit times 1,048,576 bytes (a file
// of exactly that size qualifies). A kind whose list or limit is missing qualifies nothing.
//
// Thread safety: immutable once made; the functions are pure.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace kc {

class Properties;

enum class PreviewKind { Text, Picture, Movie, Music };

struct PreviewKindRule {
  PreviewKind kind;
  QStringList extensions;
  // Bytes; none when the limit is not configured.
  std::optional<quint64> maxSize;
};

class PreviewKinds {
 public:
  // The four kinds in the order they are tested: text, picture, movie, music.
  static PreviewKinds fromProperties(const Properties& properties);
  explicit PreviewKinds(QList<PreviewKindRule> rules) : rules_(std::move(rules)) {}

  // Every kind the file qualifies for, in test order; an extension listed under several kinds
  // gives several.
  QList<PreviewKind> kindsFor(const QString& name, quint64 size) const;

  // The name's extension after its last dot; empty when it has none, and for a name whose only
  // dot leads it (".profile").
  static QString pathExtension(const QString& name);

 private:
  QList<PreviewKindRule> rules_;
};

}  // namespace kc
