// The bound on retrying a busy or locked database. Each retry waits 20 microseconds. With a
// retry limit N > 0 the caller gives up after N + 1 retries; with 0 it gives up once a few
// seconds have passed, so a database that another process keeps locked cannot hang the caller.
#pragma once

#include <QString>
#include <chrono>

struct sqlite3_stmt;

class FMBusyRetry {
 public:
  static constexpr std::chrono::seconds kDefaultBound{3};

  FMBusyRetry(int busyRetryTimeout, QString databasePath);

  // Waits and returns true when one more attempt is allowed; otherwise logs that the database
  // stayed busy (with the operation and source line) and returns false.
  bool retry(const char* operation, int line);

  // Steps the statement, retrying while the database is busy or locked (a locked statement is
  // reset first; a reset result other than locked is logged with the caller's tag). Returns the
  // last step result: busy or locked when the bound was reached.
  int step(sqlite3_stmt* statement, const char* operation, const char* tag);

 private:
  int _limit;
  QString _databasePath;
  int _retries = 0;
  std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
};
