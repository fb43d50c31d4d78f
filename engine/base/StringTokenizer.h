// Splits a UTF-16 text at a set of delimiter characters. Runs of delimiters, and delimiters at
// either end, give no empty tokens.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class StringTokenizer {
 public:
  StringTokenizer(const std::u16string& text, const std::u16string& delimiters);

  // All tokens, not only those left.
  int countTokens() const;
  bool hasMoreTokens() const;
  // The token at the cursor, advancing it; an empty string when no token is left.
  std::u16string nextToken();

 private:
  std::u16string m_text;
  std::u16string m_delimiters;
  std::vector<std::u16string> m_tokens;
  std::size_t m_cursor = 0;
};
