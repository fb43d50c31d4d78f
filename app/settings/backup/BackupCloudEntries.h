// The backup generations in the cloud folders /Settings/<deviceId>/restore (run folders) and
// import/<folder key> (item folders): each is named by its run's time stamp yyyyMMddHHmmss (Japan
// time), "_", the run's kind ("a" automatic, "m" manual) and, for items, further fields.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "CloudEntry.h"

namespace kc {

struct DatedCloudEntry {
  CloudEntry entry;
  QDateTime date;
  // The second "_" field of the name: "a", "m", or whatever stands there.
  QString kind;
};

// The folders of the listing whose names begin with a time stamp and "_", newest first (entries
// of one time stamp in listing order). Files and folders with other names have no date: they are
// left out, so nothing ever counts or removes them.
QList<DatedCloudEntry> datedFoldersNewestFirst(const QList<CloudEntry>& listing);

}  // namespace kc
