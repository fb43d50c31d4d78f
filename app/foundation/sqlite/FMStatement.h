// One prepared SQLite statement with its query text and a count of how often it was handed out.
// Not thread-safe: it belongs to the connection that prepared it.
#pragma once

#include <QString>

struct sqlite3_stmt;

class FMStatement {
 public:
  FMStatement(sqlite3_stmt* statement, QString query);
  ~FMStatement();
  FMStatement(const FMStatement&) = delete;
  FMStatement& operator=(const FMStatement&) = delete;

  // Finalizes the statement and forgets the handle; returns what sqlite3_finalize returned.
  int close();
  // Rewinds the statement so that it can be stepped again; bindings stay.
  void reset();

  sqlite3_stmt* statement() const { return _statement; }
  const QString& query() const { return _query; }
  long useCount() const { return _useCount; }
  void setUseCount(long useCount) { _useCount = useCount; }
  QString description() const;

 private:
  sqlite3_stmt* _statement;
  QString _query;
  long _useCount = 0;
};
