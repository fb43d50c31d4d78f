/*
 * Cuts the whole text into tokens on construction; afterwards nextToken only moves a cursor
 * through the stored list.
 */
#include "StringTokenizer.h"

StringTokenizer::StringTokenizer(const std::u16string& text, const std::u16string& delimiters)
    : m_text(text), m_delimiters(delimiters) {
  for (std::size_t start = m_text.find_first_not_of(m_delimiters); start != std::u16string::npos;) {
    const std::size_t end = m_text.find_first_of(m_delimiters, start);
    // Without a further delimiter end is npos, and substr limits the oversized count to the rest
    // of the text.
    m_tokens.push_back(m_text.substr(start, end - start));
    start = end == std::u16string::npos ? end : m_text.find_first_not_of(m_delimiters, end);
  }
}

int StringTokenizer::countTokens() const { return int(m_tokens.size()); }

bool StringTokenizer::hasMoreTokens() const { return m_cursor < m_tokens.size(); }

std::u16string StringTokenizer::nextToken() {
  return hasMoreTokens() ? m_tokens[m_cursor++] : std::u16string();
}
