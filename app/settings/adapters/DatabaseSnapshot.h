// Reading another program's SQLite database without disturbing it: the database with its
// write-ahead log ("-wal") or rollback journal ("-journal") is copied into a private folder and
// read there, so that a running browser holding its files open or locked neither blocks the read
// nor hides what it has only written to the log so far, and a commit under way (its hot journal)
// is rolled back in the copy rather than read half-done.
//
//   readDatabaseSnapshot  an absent database gives no call of `read` (an empty result for the
//                         caller); a database that exists but cannot be copied, opened or read
//                         throws KCException with the reason, which the workers report as a
//                         failed item. `read` runs its queries through executeSnapshotQuery().
//
// Thread safety: every call works on copies of its own; callable from any thread.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class FMDatabase;
class FMResultSet;

namespace kc {

// False when the database does not exist.
bool readDatabaseSnapshot(const QString& path, const std::function<void(FMDatabase& db)>& read);

// The query's rows; throws KCException naming the database's error when the query fails.
std::unique_ptr<FMResultSet> executeSnapshotQuery(FMDatabase& db, const QString& sql);

}  // namespace kc
