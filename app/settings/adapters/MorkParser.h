// Reads a Mork text database (the format of Thunderbird's mail summary files and address books)
// into maps keyed by integer ids, and answers queries on them. Dictionaries of column names and
// of atoms, tables, rows, cells, metadata, transaction group markers and comments are read; ids
// are hexadecimal. It neither checks the file's magic line nor writes Mork.
//
// Rows land in tableScopes[table scope][table id][row scope][row id] = {column id -> value id},
// where a value id names an atom (getValue). Literal cell values get ids counting down from
// 0x7FFFFFFE. A table or row without a scope takes the default scope; a row without a table
// goes to the last table a row was seen in (table 1 before any). Ids are taken by magnitude, so
// a leading "-" (Mork's "replace this row") merges into the same row.
//
// Thread safety: none; one parser belongs to one thread. Query results point into the parser
// and live as long as it does.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kc {

using MorkDict = std::map<int, std::string>;
using MorkCells = std::map<int, int>;
using MorkRowMap = std::map<int, MorkCells>;
using RowScopeMap = std::map<int, MorkRowMap>;
using MorkTableMap = std::map<int, RowScopeMap>;
using TableScopeMap = std::map<int, MorkTableMap>;

enum MorkErrors : uint32_t {
  NoError = 0,
  FailedToOpen = 1,
  DefectedFormat = 3,
};

class MorkParser {
 public:
  explicit MorkParser(int defaultScope = 0x80);

  // Reads and parses the file; true when the whole text parsed. After a failure lastError()
  // tells an unopenable file (FailedToOpen) or a character that cannot start an item
  // (DefectedFormat; other defects leave it unchanged), and what was parsed before the failing
  // item stays available. A second open adds to what the first one read.
  bool open(const std::string& path);
  uint32_t lastError() const { return lastError_; }

  // The tables of a table scope; null when none.
  MorkTableMap* getTables(int tableScope);
  // A table's rows of a row scope; null when none.
  MorkRowMap* getRows(int rowScope, RowScopeMap* table);
  // The atom or column name of an id; the empty text when unknown.
  const std::string& getValue(int id) const;
  const std::string& getColumn(int id) const;

  // Address books: the names of the mailing lists, and the record ids of one list's members.
  void retrieveLists(std::set<std::string>& lists);
  void getRecordKeysForListTable(const std::string& listName, std::set<int>& keys);

 private:
  enum class Mode { Columns = 0, Values = 1, Rows = 2 };

  void initVars();
  bool parse();
  static bool isWhiteSpace(char c);
  char nextChar();
  bool parseDict();
  bool parseComment();
  bool parseTable();
  bool parseRow(int tableId, int tableScope);
  bool parseGroup();
  bool parseCell();
  void parseScopeId(const std::string& text, int& id, int& scope) const;
  // Skips everything up to and including `end`.
  void parseMeta(char end);
  void setCurrentRow(int tableScope, int tableId, int rowScope, int rowId);

  MorkDict columnNames_;
  MorkDict atomValues_;
  TableScopeMap tableScopes_;
  MorkCells* currentCells_ = nullptr;
  uint32_t lastError_ = NoError;
  std::string text_;
  uint32_t position_ = 0;
  int32_t nextLiteralId_ = 0x7FFFFFFF;
  int32_t defaultScope_;
  int32_t listScope_ = 0x81;
  int32_t currentTableId_ = 1;
  Mode mode_ = Mode::Values;
};

}  // namespace kc
