// The root-relative paths a sync run leaves alone, each with everything below it, under any
// normal form of its names: a path is looked up with one set look-up per folder level, whatever
// the number of paths held.
//
// Thread safety: a plain value; const members may be called from several threads at once.
#pragma once

#include <QSet>
#include <QString>

namespace kc {

class LeftAlonePaths {
 public:
  void add(const QString& path);
  bool isEmpty() const { return paths_.isEmpty(); }
  // True when `path` is at or below a path held.
  bool covers(const QString& path) const;

 private:
  QSet<QString> paths_;  // in normal form C
};

}  // namespace kc
