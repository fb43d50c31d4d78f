// Test helper: the lines of an engine-side log, each Base64-encoded line decoded.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Base64.h"

namespace ventrix_api::testing {

inline std::vector<std::string> DecodedLogLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(base64_decode(line));
  }
  return lines;
}

// True when some line ends with text.
inline bool HasLineEndingWith(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
      return true;
  return false;
}

}  // namespace ventrix_api::testing
