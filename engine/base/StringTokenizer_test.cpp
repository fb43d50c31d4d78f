/*
 * Runs the tokenizer over a table of texts and delimiter sets, comparing the tokens and their
 * count with the expected ones.
 */
#include "StringTokenizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StringTokenizer, SplitsAtAnyDelimiterWithoutEmptyTokens) {
  const struct {
    std::u16string text;
    std::u16string delimiters;
    std::vector<std::u16string> tokens;
  } cases[] = {
      {u",,a,,b,", u",", {u"a", u"b"}},
      {u"/Sync/Photos/\u65e5\u672c", u"/", {u"Sync", u"Photos", u"\u65e5\u672c"}},
      {u"a b\tc", u" \t", {u"a", u"b", u"c"}},
      {u"whole", u",", {u"whole"}},
      {u",,,", u",", {}},
      {u"", u",", {}},
      {u"a,b", u"", {u"a,b"}},
  };
  for (const auto& c : cases) {
    // Each case needs its own tokenizer, since the cursor only moves forward.
    StringTokenizer tokenizer(c.text, c.delimiters);
    EXPECT_EQ(tokenizer.countTokens(), int(c.tokens.size()));
    std::vector<std::u16string> tokens;
    while (tokenizer.hasMoreTokens()) tokens.push_back(tokenizer.nextToken());
    EXPECT_EQ(tokens, c.tokens);
    EXPECT_EQ(tokenizer.countTokens(), int(c.tokens.size()));  // counts all, not those left
    // The loop above has used up the tokens, so this reads past the end.
    EXPECT_EQ(tokenizer.nextToken(), u"");
  }
}

}  // namespace
