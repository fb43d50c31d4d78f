/*
 * Bounds the repetition of SQLite calls that find the database busy or locked: step repeats
 * sqlite3_step for as long as retry grants another attempt.
 */
#include "sqlite/FMBusyRetry.h"

#include <sqlite3.h>

#include <thread>
#include <utility>

#include "AppLog.h"

FMBusyRetry::FMBusyRetry(int busyRetryTimeout, QString databasePath)
    : _limit(busyRetryTimeout), _databasePath(std::move(databasePath)) {}

bool FMBusyRetry::retry(const char* operation, int line) {
  // With a limit of 2, counts 0, 1 and 2 pass, so three waits happen before the fourth call gives
  // up.
  const bool exhausted =
      _limit > 0 ? _retries > _limit : std::chrono::steady_clock::now() - _start >= kDefaultBound;
  if (exhausted) {
    KC_LOG("", "%s:%d Database busy (%s)", operation, line, qUtf8Printable(_databasePath));
    KC_LOG("", "Database busy");
    return false;
  }
  ++_retries;
  std::this_thread::sleep_for(std::chrono::microseconds(20));
  return true;
}

int FMBusyRetry::step(sqlite3_stmt* statement, const char* operation, const char* tag) {
  for (;;) {
    const int rc = sqlite3_step(statement);
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || !retry(operation, __LINE__)) return rc;
    // A locked statement has to be reset before it can be stepped again.
    if (rc == SQLITE_LOCKED) {
      const int resetResult = sqlite3_reset(statement);
      if (resetResult != SQLITE_LOCKED)
        KC_LOG("", "Unexpected result from sqlite3_reset (%d) %s", resetResult, tag);
    }
  }
}
