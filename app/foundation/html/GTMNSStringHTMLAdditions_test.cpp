/*
 * Runs the two escapers and the unescaper over a table of inputs with their exact results, then
 * checks what comes back for inputs that need no change. The last test checks the entity tables
 * themselves, because the binary search in the escaper relies on their order. It also sends each
 * entity of the full table through both directions, so a mismatch between text and code unit shows
 * up there.
 */
#include "html/GTMNSStringHTMLAdditions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "QtTestPrinters.h"

using namespace GTMNSStringHTMLAdditions;

namespace {

// Selects which of the three public functions a case runs through.
enum class Direction { Escape, EscapeAscii, Unescape };

TEST(GTMNSStringHTMLAdditions, EscapingAndUnescapingTable) {
  // 0x3042 is 12354 in decimal, the number expected in the ASCII-only result.
  const QString hiragana = QString(QChar(0x3042));
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, two UTF-16 units
  // The unescaping cases sit at the edges of the rules: 65534 is the last value accepted, while 0
  // and 65535 stay as text. "&#1234567;" has just the ten characters allowed and fails on its
  // value instead. In "x;&lt" the only semicolon comes before the ampersand, so there is no
  // reference. The emoji gives 55357 and 56832, its surrogates 0xD83D and 0xDE00.
  const struct {
    Direction direction;
    QString input;
    QString expected;
  } cases[] = {
      {Direction::Escape, "\"&'<>", "&quot;&amp;&apos;&lt;&gt;"},
      {Direction::Escape, "a<b", "a&lt;b"},
      {Direction::Escape, QString::fromUtf8("café ") + hiragana, QString::fromUtf8("café ") + hiragana},
      {Direction::Escape, QString::fromUtf8("1–2 €"), "1&ndash;2 &euro;"},
      {Direction::Escape, QString::fromUtf8("Œ\u2003x"), "&OElig;&emsp;x"},
      {Direction::Escape, "plain", "plain"},
      {Direction::EscapeAscii, QString::fromUtf8("é"), "&eacute;"},
      {Direction::EscapeAscii, hiragana, "&#12354;"},
      {Direction::EscapeAscii, QString::fromUtf8("a<é>♦"), "a&lt;&eacute;&gt;&diams;"},
      {Direction::EscapeAscii, emoji, "&#55357;&#56832;"},
      {Direction::EscapeAscii, QString(QChar(0x80)), "&#128;"},
      {Direction::Unescape, "&lt;&#60;&#x3C;", "<<<"},
      {Direction::Unescape, "&#X3c;&amp;&eacute;&thetasym;", QString::fromUtf8("<&éϑ")},
      {Direction::Unescape, "&#0;", "&#0;"},
      {Direction::Unescape, "&#65535;", "&#65535;"},
      {Direction::Unescape, "&#65534;", QString(QChar(0xFFFE))},
      {Direction::Unescape, "&#x;", "&#x;"},
      {Direction::Unescape, "&unknown;", "&unknown;"},
      {Direction::Unescape, "a & b", "a & b"},
      {Direction::Unescape, "x;&lt", "x;&lt"},
      {Direction::Unescape, "&#12a;", "&#12a;"},
      {Direction::Unescape, "&;", "&;"},
      {Direction::Unescape, "&#1234567;", "&#1234567;"},
      {Direction::Unescape, "&amp;lt;", "&lt;"},
      {Direction::Unescape, "&&lt;;", "&<;"},
      {Direction::Unescape, "&LT;", "&LT;"},
  };
  for (const auto& c : cases) {
    const QString result = c.direction == Direction::Escape        ? gtm_stringByEscapingForHTML(c.input)
                           : c.direction == Direction::EscapeAscii ? gtm_stringByEscapingForAsciiHTML(c.input)
                                                                   : gtm_stringByUnescapingFromHTML(c.input);
    // All cases fail on this same line, so the message has to tell which one it was.
    EXPECT_EQ(result, c.expected) << "direction " << int(c.direction) << " of " << c.input.toStdString();
  }
}

TEST(GTMNSStringHTMLAdditions, UnchangedInputsComeBackAsTheSameString) {
  const QString withoutAmpersand = QString::fromUtf8("no references here");
  // isSharedWith() is true only when both strings use the same data, so an equal copy would fail
  // here.
  EXPECT_TRUE(gtm_stringByUnescapingFromHTML(withoutAmpersand).isSharedWith(withoutAmpersand));
  // The escapers return an input without characters as it is, so a null string stays null and one
  // that is not null does not become null.
  EXPECT_TRUE(gtm_stringByEscapingForHTML(QString()).isNull());
  const QString empty = QStringLiteral("");
  EXPECT_FALSE(gtm_stringByEscapingForAsciiHTML(empty).isNull());
}

TEST(GTMNSStringHTMLAdditions, TablesAreSortedAndComplete) {
  const struct {
    const HTMLEscapeMap* table;
    size_t bytes;
    size_t entries;
  } tables[] = {{gAsciiHTMLEscapeMap, gAsciiHTMLEscapeMapSize, 33},
                {gUnicodeHTMLEscapeMap, gUnicodeHTMLEscapeMapSize, 253}};
  for (const auto& t : tables) {
    const size_t count = t.bytes / sizeof(HTMLEscapeMap);
    // The sizes are in bytes, so they are divided by the entry size before they are compared with
    // the expected number.
    ASSERT_EQ(count, t.entries);
    EXPECT_TRUE(std::is_sorted(t.table, t.table + count, [](const HTMLEscapeMap& a, const HTMLEscapeMap& b) {
      return a.uchar < b.uchar;
    }));
    // is_sorted() lets equal neighbours pass. The set drops repeats, so a smaller size means that
    // two entities share a code unit, of which the escaper would find only the first.
    std::set<char16_t> units;
    for (size_t i = 0; i < count; ++i) units.insert(t.table[i].uchar);
    EXPECT_EQ(units.size(), count) << "one entity per code unit";
  }
  // Every entity of the full table turns back into its character, and the short table is a
  // part of the full one.
  const size_t full = gUnicodeHTMLEscapeMapSize / sizeof(HTMLEscapeMap);
  for (size_t i = 0; i < full; ++i) {
    const QString entity = QString::fromLatin1(gUnicodeHTMLEscapeMap[i].escapeSequence);
    EXPECT_EQ(gtm_stringByUnescapingFromHTML(entity), QString(QChar(gUnicodeHTMLEscapeMap[i].uchar)))
        << entity.toStdString();
    EXPECT_EQ(gtm_stringByEscapingForAsciiHTML(QString(QChar(gUnicodeHTMLEscapeMap[i].uchar))), entity);
  }
  // Escapes with the full table and compares with the short table's text, so both must name a code
  // unit alike.
  for (size_t i = 0; i < gAsciiHTMLEscapeMapSize / sizeof(HTMLEscapeMap); ++i)
    EXPECT_EQ(gtm_stringByEscapingForAsciiHTML(QString(QChar(gAsciiHTMLEscapeMap[i].uchar))),
              QString::fromLatin1(gAsciiHTMLEscapeMap[i].escapeSequence));
}

}  // namespace
