/*
 * Owns one prepared SQLite statement, finalizing it on close() or destruction, and can rewind it
 * for another run.
 */
#include "sqlite/FMStatement.h"

#include <sqlite3.h>

#include <utility>

FMStatement::FMStatement(sqlite3_stmt* statement, QString query)
    : _statement(statement), _query(std::move(query)) {}

FMStatement::~FMStatement() { close(); }

int FMStatement::close() {
  const int result = _statement ? sqlite3_finalize(_statement) : SQLITE_OK;
  // Cleared so that a later close(), such as the destructor's, does not finalize twice.
  _statement = nullptr;
  return result;
}

void FMStatement::reset() {
  if (_statement) sqlite3_reset(_statement);
}

QString FMStatement::description() const {
  return QStringLiteral("<FMStatement: %1> %2 hit(s) for query %3")
      .arg(QString::asprintf("%p", static_cast<const void*>(this)))
      .arg(_useCount)
      .arg(_query);
}
