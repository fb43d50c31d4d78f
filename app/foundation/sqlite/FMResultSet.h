// A cursor over the rows of one query, with typed column access by index or by name. Column
// names are matched without regard to case; an unknown name acts as index -1 and gives 0 or a
// null value. The set keeps its connection alive until it closes, which happens when next()
// runs out of rows or fails, on close(), or when the set is destroyed.
//
// Use it on the thread (or queue) that owns its connection.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

class FMDatabase;
class FMStatement;
class QObject;

class FMResultSet {
 public:
  static std::unique_ptr<FMResultSet> resultSetWithStatement(std::shared_ptr<FMStatement> statement,
                                                             std::shared_ptr<FMDatabase> parentDB);
  ~FMResultSet();
  FMResultSet(const FMResultSet&) = delete;
  FMResultSet& operator=(const FMResultSet&) = delete;

  // Steps to the next row: false at the end or on an error, and the set is then closed.
  bool next();
  bool hasAnotherRow() const;
  void close();

  const QString& query() const { return _query; }
  void setQuery(const QString& query) { _query = query; }
  const std::shared_ptr<FMStatement>& statement() const { return _statement; }
  const std::shared_ptr<FMDatabase>& parentDB() const { return _parentDB; }

  int columnCount() const;
  QString columnNameForIndex(int columnIdx) const;
  // -1, with a logged warning, for a name the result does not have.
  int columnIndexForName(const QString& columnName);

  int intForColumnIndex(int columnIdx) const;
  long longForColumnIndex(int columnIdx) const;
  long long longLongIntForColumnIndex(int columnIdx) const;
  unsigned long long unsignedLongLongIntForColumnIndex(int columnIdx) const;
  bool boolForColumnIndex(int columnIdx) const;
  double doubleForColumnIndex(int columnIdx) const;
  // Null for NULL or an index outside the row.
  QString stringForColumnIndex(int columnIdx) const;
  // The UTF-8 bytes of the text; null for NULL or an index outside the row.
  QByteArray UTF8StringForColumnIndex(int columnIdx) const;
  QByteArray dataForColumnIndex(int columnIdx) const;
  // Points into SQLite's own buffer: valid only until the next step.
  QByteArray dataNoCopyForColumnIndex(int columnIdx) const;
  // Invalid for NULL or an index outside the row.
  QDateTime dateForColumnIndex(int columnIdx) const;
  // qlonglong, double, QByteArray, QString, or a nullptr variant for NULL.
  QVariant objectForColumnIndex(int columnIdx) const;
  bool columnIndexIsNull(int columnIdx) const;

  int intForColumn(const QString& columnName);
  long longForColumn(const QString& columnName);
  long long longLongIntForColumn(const QString& columnName);
  unsigned long long unsignedLongLongIntForColumn(const QString& columnName);
  bool boolForColumn(const QString& columnName);
  double doubleForColumn(const QString& columnName);
  QString stringForColumn(const QString& columnName);
  QByteArray UTF8StringForColumnName(const QString& columnName);
  QByteArray dataForColumn(const QString& columnName);
  QByteArray dataNoCopyForColumn(const QString& columnName);
  QDateTime dateForColumn(const QString& columnName);
  QVariant objectForColumnName(const QString& columnName);
  bool columnIsNull(const QString& columnName);

  QVariant operator[](int columnIdx) const { return objectForColumnIndex(columnIdx); }
  QVariant operator[](const QString& columnName) { return objectForColumnName(columnName); }

  // The current row keyed by the column names as SQLite reports them; nullopt, with a logged
  // warning, when the row has no data columns.
  std::optional<QVariantMap> resultDictionary() const;
  // The same keyed by the lower-cased column names.
  std::optional<QVariantMap> resultDict();
  // Sets each non-NULL text column of the row as a property of the object, under its name.
  void kvcMagic(QObject& object) const;

 private:
  FMResultSet(std::shared_ptr<FMStatement> statement, std::shared_ptr<FMDatabase> parentDB);
  bool validIndex(int columnIdx) const;
  bool isNullOrOutside(int columnIdx) const;
  // False, with a logged warning, when the current row has no data columns.
  bool hasRowData() const;
  const QHash<QString, int>& columnNameToIndexMap();

  std::shared_ptr<FMDatabase> _parentDB;
  std::shared_ptr<FMStatement> _statement;
  QString _query;
  std::optional<QHash<QString, int>> _columnNameToIndexMap;
};
