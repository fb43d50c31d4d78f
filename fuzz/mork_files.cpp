// Fuzz target: the Mork parser over a whole file, as Thunderbird's summary files and address
// books reach the mail adapter. Those files belong to another application and may be damaged or
// cut short anywhere.
//
// Input: the file's bytes. The target parses them, then walks every table, row and cell it got,
// resolves each value and column id, and asks for the mailing lists and their members.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "FuzzCheck.h"
#include "ScratchHome.h"
#include "adapters/MorkParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchHome home;
  static const std::string path = (std::filesystem::path(std::getenv("HOME")) / "input.msf").string();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }

  kc::MorkParser parser(0x80);
  const bool parsed = parser.open(path);
  FUZZ_CHECK(parsed ? parser.lastError() == kc::NoError : parser.lastError() != kc::FailedToOpen);

  for (const int scope : {0x80, 0x81}) {
    kc::MorkTableMap* tables = parser.getTables(scope);
    if (!tables) continue;
    for (auto& [tableId, table] : *tables) {
      for (auto& [rowScope, rows] : table) {
        FUZZ_CHECK(parser.getRows(rowScope, &table) == &rows);
        for (const auto& [rowId, cells] : rows) {
          for (const auto& [column, value] : cells) {
            fuzz::ReadText(parser.getColumn(column).c_str());
            fuzz::ReadText(parser.getValue(value).c_str());
          }
        }
      }
    }
  }
  std::set<std::string> lists;
  parser.retrieveLists(lists);
  for (const std::string& list : lists) {
    std::set<int> keys;
    parser.getRecordKeysForListTable(list, keys);
  }
  return 0;
}
