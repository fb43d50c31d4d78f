// One item of a local folder listing. Its keys are those of the cloud entry record where the two
// overlap, so the folder sync compares local and cloud listings field by field.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace kc {

struct ListingEntry {
  QString path;  // the full path, in Unicode normal form C
  QString name;  // the last component, in normal form C
  bool isDirectory = false;
  QString href;       // the same text as `path`
  QDateTime modDate;  // invalid when the item's attributes could not be read
  quint64 size = 0;   // 0 for a folder
  // The full path as the names are spelled on disk, where the item is opened: differs from
  // `path` when a name was written in another normal form (files copied from a Mac are
  // decomposed).
  QString diskPath;
  // Neither a folder nor a regular file: a symbolic link (never followed), a FIFO, a socket or a
  // device.
  bool isSpecial = false;

  bool operator==(const ListingEntry&) const = default;

  // The record as a dictionary with the keys "path", "name", "isDirectory", "href", "modDate"
  // (left out when invalid) and "size".
  QVariantMap toVariantMap() const;
};

// A first-level item that the listing for the folder sync leaves out, by its name as spelled on
// disk, and why.
struct LeftOutItem {
  enum class Reason { ReadOnly, SystemOwned, Unreadable };
  QString name;
  Reason reason;

  bool operator==(const LeftOutItem&) const = default;
};

}  // namespace kc
