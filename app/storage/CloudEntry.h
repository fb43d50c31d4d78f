// One item of a cloud listing, as both backends, the folder sync's state and the browser use it.
// Fields carry the keys of the stored record; a backend fills what it knows (the Orvanta backend
// adds "fileNumber" and "upOKFlag"; trash listings add "delDate"). Storage adds "thumbnail", the
// record of the item's "$thumb" sibling, and for folders listed recursively "modDateAlt", the
// latest "modDate" in the folder's subtree.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace kc {

struct CloudEntry {
  QString path;  // the full cloud path; in trash listings the path before the deletion
  QString name;
  bool isDirectory = false;
  QString kind;
  QDateTime modDate;
  quint64 size = 0;
  QString href;  // the backend's reference of the item; in the trash, what restore and shred take
  std::optional<quint64> fileNumber;
  std::optional<int> upOKFlag;  // 0: an upload that never finished
  QDateTime delDate;
  std::shared_ptr<const CloudEntry> thumbnail;
  QDateTime modDateAlt;

  // Compares the thumbnail records by value.
  bool operator==(const CloudEntry& other) const;

  // The record under its keys; unset optional fields and invalid dates are left out, the
  // thumbnail is a nested record.
  QVariantMap toVariantMap() const;
  static CloudEntry fromVariantMap(const QVariantMap& record);
};

}  // namespace kc
