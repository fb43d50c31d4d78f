#include "adapters/MorkParser.h"

#include <cstdlib>
#include <fstream>

namespace kc {
namespace {

constexpr int kListNameColumn = 0xC1;
constexpr int kFirstMemberColumn = 0xC7;

const std::string kEmpty;

// Hexadecimal as the C library reads it (leading space and a sign accepted, stops at the first
// other character, no digits give 0), kept to 32 bits.
int32_t hexId(const std::string& text) {
  return static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16)));
}

// |id| in unsigned arithmetic, so the most negative id cannot overflow.
int magnitude(int32_t id) {
  const uint32_t bits = static_cast<uint32_t>(id);
  return static_cast<int>(id < 0 ? 0u - bits : bits);
}

}  // namespace

MorkParser::MorkParser(int defaultScope) : defaultScope_(defaultScope) {}

void MorkParser::initVars() {
  lastError_ = NoError;
  position_ = 0;
  mode_ = Mode::Values;
  currentCells_ = nullptr;
  nextLiteralId_ = 0x7FFFFFFF;
}

bool MorkParser::open(const std::string& path) {
  initVars();
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    lastError_ = FailedToOpen;
    return false;
  }
  // Each line keeps its own line feed and gets one more: a backslash that continues a value at
  // the end of a line is then followed by two characters, which the cell reader skips together.
  std::string line;
  while (std::getline(file, line)) {
    text_ += line;
    if (!file.eof()) text_ += '\n';
    text_ += '\n';
  }
  return parse();
}

bool MorkParser::isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

char MorkParser::nextChar() {
  if (position_ >= text_.size()) return 0;
  return text_[position_++];
}

bool MorkParser::parse() {
  bool result = true;
  for (char c = nextChar(); result && c; c = nextChar()) {
    if (isWhiteSpace(c)) continue;
    switch (c) {
      case '<':
        result = parseDict();
        break;
      case '/':
        result = parseComment();
        break;
      case '{':
        result = parseTable();
        break;
      case '[':
        result = parseRow(0, 0);
        break;
      case '@':
        result = parseGroup();
        break;
      default:
        lastError_ = DefectedFormat;
        result = false;
        break;
    }
  }
  return result;
}

bool MorkParser::parseDict() {
  static const std::string kColumnsMarker = "<(a=c)>";
  mode_ = Mode::Values;
  for (char c = nextChar(); c != '>' && c; c = nextChar()) {
    if (isWhiteSpace(c)) continue;
    if (c == '(') {
      parseCell();
    } else if (c == '/') {
      if (!parseComment()) return false;
    } else if (c == '<' && text_.compare(position_ - 1, kColumnsMarker.size(), kColumnsMarker) == 0) {
      mode_ = Mode::Columns;
      position_ += uint32_t(kColumnsMarker.size() - 1);
    }
  }
  return true;
}

bool MorkParser::parseComment() {
  if (nextChar() != '/') return false;
  for (char c = nextChar(); c != '\r' && c != '\n' && c; c = nextChar()) {
  }
  return true;
}

bool MorkParser::parseTable() {
  std::string idText;
  char c = nextChar();
  for (; c != '{' && c != '[' && c != '}' && c; c = nextChar())
    if (!isWhiteSpace(c)) idText += c;
  int tableId = 0;
  int tableScope = 0;
  parseScopeId(idText, tableId, tableScope);

  for (; c != '}' && c; c = nextChar()) {
    if (isWhiteSpace(c) || c == '+' || c == '-') continue;
    if (c == '[') {
      if (!parseRow(tableId, tableScope)) return false;
    } else if (c == '{') {
      parseMeta('}');
    } else {
      std::string reference(1, c);
      for (c = nextChar(); !isWhiteSpace(c) && c; c = nextChar()) {
        if (c == '}') return true;
        reference += c;
      }
      int rowId = 0;
      int rowScope = 0;
      parseScopeId(reference, rowId, rowScope);
      setCurrentRow(tableScope, tableId, rowScope, rowId);
      if (!c) break;
    }
  }
  return true;
}

bool MorkParser::parseRow(int tableId, int tableScope) {
  mode_ = Mode::Rows;
  std::string idText;
  char c = nextChar();
  for (; c != '(' && c != '[' && c != ']' && c; c = nextChar())
    if (!isWhiteSpace(c)) idText += c;
  int rowId = 0;
  int rowScope = 0;
  parseScopeId(idText, rowId, rowScope);
  setCurrentRow(tableScope, tableId, rowScope, rowId);

  for (; c != ']' && c; c = nextChar()) {
    if (isWhiteSpace(c)) continue;
    if (c == '(')
      parseCell();
    else if (c == '[')
      parseMeta(']');
    else
      return false;
  }
  return true;
}

bool MorkParser::parseGroup() {
  parseMeta('@');
  return true;
}

void MorkParser::parseMeta(char end) {
  for (char c = nextChar(); c != end && c; c = nextChar()) {
  }
}

bool MorkParser::parseCell() {
  std::string column;
  std::string value;
  bool inColumn = true;
  bool isReference = false;
  bool caretSeen = false;
  for (char c = nextChar(); c != ')' && c; c = nextChar()) {
    switch (c) {
      case '^':
        // Carets belong to the column part ("^80" and "^80^90"); in a literal value they are
        // plain characters.
        if (!inColumn) {
          value += c;
        } else if (!caretSeen) {
          caretSeen = true;
        } else {
          inColumn = false;
          isReference = true;
        }
        break;
      case '=':
        if (inColumn)
          inColumn = false;
        else
          value += c;
        break;
      case '\\': {
        const char escaped = nextChar();
        if (escaped == '\r' || escaped == '\n')
          nextChar();
        else
          value += escaped;
        break;
      }
      case '$': {
        const char hex[3] = {nextChar(), nextChar(), 0};
        value += static_cast<char>(std::strtoul(hex, nullptr, 16) & 0xFF);
        break;
      }
      default:
        (inColumn ? column : value) += c;
        break;
    }
  }

  if (value.empty()) return true;
  const int columnId = hexId(column);
  switch (mode_) {
    case Mode::Rows:
      if (!currentCells_) break;
      if (isReference) {
        (*currentCells_)[columnId] = hexId(value);
      } else {
        --nextLiteralId_;
        atomValues_[nextLiteralId_] = value;
        (*currentCells_)[columnId] = nextLiteralId_;
      }
      break;
    case Mode::Columns:
      columnNames_[columnId] = value;
      break;
    case Mode::Values:
      atomValues_[columnId] = value;
      break;
  }
  return true;
}

void MorkParser::parseScopeId(const std::string& text, int& id, int& scope) const {
  const std::string::size_type colon = text.find(':');
  if (colon == std::string::npos) {
    id = hexId(text);
    return;
  }
  std::string scopeText = text.substr(colon + 1);
  if (scopeText.size() > 1 && scopeText[0] == '^') scopeText.erase(0, 1);
  id = hexId(text.substr(0, colon));
  scope = hexId(scopeText);
}

void MorkParser::setCurrentRow(int tableScope, int tableId, int rowScope, int rowId) {
  if (!rowScope) rowScope = defaultScope_;
  if (!tableScope) tableScope = defaultScope_;
  if (tableId)
    currentTableId_ = tableId;
  else
    tableId = currentTableId_;
  currentCells_ =
      &tableScopes_[magnitude(tableScope)][magnitude(tableId)][magnitude(rowScope)][magnitude(rowId)];
}

MorkTableMap* MorkParser::getTables(int tableScope) {
  const auto it = tableScopes_.find(tableScope);
  return it == tableScopes_.end() ? nullptr : &it->second;
}

MorkRowMap* MorkParser::getRows(int rowScope, RowScopeMap* table) {
  if (!table) return nullptr;
  const auto it = table->find(rowScope);
  return it == table->end() ? nullptr : &it->second;
}

const std::string& MorkParser::getValue(int id) const {
  const auto it = atomValues_.find(id);
  return it == atomValues_.end() ? kEmpty : it->second;
}

const std::string& MorkParser::getColumn(int id) const {
  const auto it = columnNames_.find(id);
  return it == columnNames_.end() ? kEmpty : it->second;
}

void MorkParser::retrieveLists(std::set<std::string>& lists) {
  MorkTableMap* tables = getTables(defaultScope_);
  if (!tables) return;
  for (auto& [tableId, table] : *tables) {
    MorkRowMap* rows = getRows(listScope_, &table);
    if (!rows) return;
    for (const auto& [rowId, cells] : *rows) {
      const auto name = cells.find(kListNameColumn);
      if (name != cells.end()) lists.insert(getValue(name->second));
    }
  }
}

void MorkParser::getRecordKeysForListTable(const std::string& listName, std::set<int>& keys) {
  MorkTableMap* tables = getTables(defaultScope_);
  if (!tables) return;
  for (auto& [tableId, table] : *tables) {
    MorkRowMap* rows = getRows(listScope_, &table);
    if (!rows) return;
    for (const auto& [rowId, cells] : *rows) {
      bool found = false;
      for (const auto& [column, valueId] : cells) {
        if (!found)
          found = column == kListNameColumn && getValue(valueId) == listName;
        else if (column >= kFirstMemberColumn)
          keys.insert(hexId(getValue(valueId)));
      }
    }
  }
}

}  // namespace kc
