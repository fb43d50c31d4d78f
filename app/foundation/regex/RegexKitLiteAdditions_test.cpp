/*
 * Tests the regex functions through text comparisons and the compiled-expression cache through its
 * own counters. The table tests turn each result into one string with the show overloads, so null,
 * empty and NotFound results stay apart in a plain comparison. Later tests cover the two ways of
 * reporting failures, the block forms and use from several threads. The cache tests steer patterns
 * into a chosen set with setIndexFor and then ask isCached and statistics what happened. Because
 * the cache is shared by the whole process, the eviction test empties it first.
 */
#include "regex/RegexKitLiteAdditions.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "QtTestPrinters.h"
#include "regex/RegexCache.h"

using namespace RegexKitLiteAdditions;

namespace {

// Null and empty must look different here, since "no match" is null while an empty match is "".
// Inside a list the difference is lost: join writes both as nothing.
QString show(const QString& text) { return text.isNull() ? QStringLiteral("<null>") : text; }
QString show(const QStringList& list) { return u'[' + list.join(u'|') + u']'; }
// Each inner list is bracketed first and the results are joined again, so {{"b", "b", ""}} shows
// as [[b|b|]].
QString show(const QList<QStringList>& lists) {
  QStringList shown;
  for (const QStringList& list : lists) shown << show(list);
  return show(shown);
}
QString show(qsizetype number) { return QString::number(number); }
// Only the location decides whether a range counts as missing, so the length of a missing range is
// not pinned by these tests.
QString show(Range range) {
  return range.location == NotFound ? QStringLiteral("{NotFound}")
                                    : QStringLiteral("{%1,%2}").arg(range.location).arg(range.length);
}

TEST(RegexKitLiteAdditions, BehaviourTable) {
  // Three groups, so each match yields four strings. The second group accepts only upper-case Q
  // and B, which is what separates the default case below from the caseless one.
  const QString encodedWord = QStringLiteral("=\\?([^?]+)\\?([QB])\\?([^?]*)\\?=");
  struct Case {
    const char* what;
    // The callable is stored and run later in the loop. The cases that use encodedWord hold it by
    // reference, so it has to outlive the table.
    std::function<QString()> run;
    QString expected;
  } cases[] = {
      {"no match gives null", [] { return show(stringByMatching("abc", "[0-9]+")); }, "<null>"},
      {"no match gives no components", [] { return show(componentsMatchedByRegex("abc", "[0-9]")); }, "[]"},
      {"no match gives no capture arrays",
       [] { return show(arrayOfCaptureComponentsMatchedByRegex("abc", "([0-9])")); }, "[]"},
      {"first match", [] { return show(stringByMatching("ab12cd345", "[0-9]+")); }, "12"},
      {"an empty match is not null", [] { return show(stringByMatching("abc", "x*")); }, ""},
      {"one capture of the first match",
       [] { return show(stringByMatching("key=value", "(\\w+)=(\\w+)", 2)); }, "value"},
      {"hex flags split", [] { return show(componentsMatchedByRegex("1a", "([0-9A-Fa-f])")); }, "[1|a]"},
      {"a group that takes no part gives \"\"",
       [] { return show(arrayOfCaptureComponentsMatchedByRegex("a1 b", "([a-z])([0-9])?")); },
       "[[a1|a|1]|[b|b|]]"},
      {"capture components of the first match only",
       [] { return show(captureComponentsMatchedByRegex("x=1 y=2", "(\\w)=(\\d)")); }, "[x=1|x|1]"},
      {"case-sensitive by default",
       [&] { return show(arrayOfCaptureComponentsMatchedByRegex("=?utf-8?b?QUJD?=", encodedWord)); }, "[]"},
      {"option 2 matches encoded-word letters in either case",
       [&] {
         // The caseless flag lets [QB] accept "b" and "q", but the captured text keeps the case it
         // had in the subject.
         return show(arrayOfCaptureComponentsMatchedByRegex("Re: =?utf-8?b?QUJD?= =?ISO-8859-1?q?caf=E9?=",
                                                            encodedWord, RKLCaseless, kWholeString, nullptr));
       },
       "[[=?utf-8?b?QUJD?=|utf-8|b|QUJD]|[=?ISO-8859-1?q?caf=E9?=|ISO-8859-1|q|caf=E9]]"},
      {"search within a range",
       [] {
         // Units 3 to 5 of the subject are "22 ", so neither the 11 before nor the 33 after can
         // match.
         return show(componentsMatchedByRegex("11 22 33", "\\d+", Range{3, 3}));
       },
       "[22]"},
      {"range of a match", [] { return show(rangeOfRegex("abc123", "\\d+")); }, "{3,3}"},
      {"range of a capture that took no part", [] { return show(rangeOfRegex("ab", "a(x)?b", 1)); },
       "{NotFound}"},
      {"split", [] { return show(componentsSeparatedByRegex("a, b,c", ",\\s*")); }, "[a|b|c]"},
      {"split keeps empty ends", [] { return show(componentsSeparatedByRegex(",a,", ",")); }, "[|a|]"},
      {"split without a match", [] { return show(componentsSeparatedByRegex("abc", ",")); }, "[abc]"},
      {"capture count", [] { return show(captureCount("(a)(b(c))?")); }, "3"},
      {"is matched", [] { return show(qsizetype(isMatchedByRegex("hello", "l+"))); }, "1"},
      {"replace with captures",
       [] { return show(stringByReplacingOccurrencesOfRegex("john smith", "(\\w+) (\\w+)", "$2, $1")); },
       "smith, john"},
      {"replace within a range keeps the rest",
       [] {
         // The range covers the second and third "a"; the result is still the whole string, not
         // just the replaced part.
         return show(stringByReplacingOccurrencesOfRegex("aaaa", "a", "b", Range{1, 2}));
       },
       "abba"},
      {"replacement that grows the text beyond the first guess",
       [] { return show(stringByReplacingOccurrencesOfRegex("xxxx", "x", QString(40, u'y')).size()); },
       "160"},
      {"a backslash quotes the next character",
       [] { return show(stringByReplacingOccurrencesOfRegex("a1", "\\d", "\\$")); }, "a$"},
      {"non-BMP text counts UTF-16 units",
       [] { return show(rangeOfRegex(QString::fromUtf8("\xF0\x9F\x98\x80x"), "x")); }, "{2,1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

TEST(RegexKitLiteAdditions, ReplaceInPlaceCountsReplacements) {
  // In the first row the two tabs form one match of \s+, so the runs are " ", "\t\t" and "\n":
  // three replacements for four characters.
  const struct {
    QString text;
    qsizetype count;
    QString after;
  } cases[] = {
      {"a b\t\tc\n", 3, "abc"},
      {"nowhitespace", 0, "nowhitespace"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    QString text = c.text;
    // Copying a QString shares its characters until one side is written to, so sharing after the
    // call proves that no write or reassignment took place.
    const QString before = text;
    EXPECT_EQ(replaceOccurrencesOfRegex(text, "\\s+", ""), c.count) << c.text.toStdString();
    EXPECT_EQ(text, c.after);
    if (c.count == 0 && !c.text.isEmpty()) {
      EXPECT_TRUE(text.isSharedWith(before)) << "an unchanged string is left untouched";
    }
  }
}

// The same kind of bad pattern is run down both failure paths: with an error pointer the call
// returns its empty result, without one it throws.
TEST(RegexKitLiteAdditions, InvalidPatternWithAndWithoutAnErrorPointer) {
  kc::Error error;
  EXPECT_TRUE(stringByMatching("abc", "(unclosed", RKLNoOptions, kWholeString, 0, &error).isNull());
  EXPECT_EQ(error.domain, "RKLICURegexErrorDomain");
  EXPECT_EQ(error.code, int(U_REGEX_MISMATCHED_PAREN));
  EXPECT_EQ(error.description, "There was an error compiling the regular expression.");

  // Cleared so that values left by the previous call cannot satisfy the next checks.
  error = {};
  QString text = "abc";
  EXPECT_EQ(replaceOccurrencesOfRegex(text, "[", "x", RKLNoOptions, kWholeString, &error), 0);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(error.domain, "RKLICURegexErrorDomain");
  EXPECT_TRUE(
      arrayOfCaptureComponentsMatchedByRegex("abc", "*", RKLNoOptions, kWholeString, &error).isEmpty());
  // No error pointer is given, yet the answer has to be a plain false: an exception here would
  // fail the test.
  EXPECT_FALSE(isRegexValid("(unclosed"));
  // The -1 keeps a broken pattern apart from a valid one without groups, which counts 0.
  EXPECT_EQ(captureCount("(unclosed", RKLNoOptions, &error), -1);

  try {
    componentsMatchedByRegex("abc", "(unclosed");
    // Reached only when nothing was thrown; without it a silent return would let the test pass.
    ADD_FAILURE() << "no exception";
  } catch (const RegexException& e) {
    EXPECT_EQ(e.name(), "RKLICURegexException");
    EXPECT_EQ(e.reason(), QString::asprintf("ICU regular expression error #%d, U_REGEX_MISMATCHED_PAREN.",
                                            int(U_REGEX_MISMATCHED_PAREN)));
    EXPECT_EQ(e.userInfo().value("RKLICURegexRegex"), QVariant("(unclosed"));
    EXPECT_TRUE(e.userInfo().value("NSLocalizedFailureReason").toString().contains("<<HERE>>"));
  }
  // The lock was released before the exception left: the next call goes through.
  EXPECT_EQ(stringByMatching("abc", "b"), "b");
}

// Every case must end in a RegexException whose reason has a fixed head and tail. The part between
// them is left open, so the tests do not depend on how the failing call is named there.
TEST(RegexKitLiteAdditions, ArgumentErrorsThrowBeforeAnyWork) {
  QString text = "abc";
  const struct {
    const char* what;
    std::function<void()> run;
    QString name;
    QString message;
  } cases[] = {
      {"null expression", [] { stringByMatching("abc", QString()); }, "NSInvalidArgumentException",
       "The regular expression argument is NULL."},
      {"range beyond the end",
       [] {
         // The range would end at unit 4, but the string has only 3 units.
         componentsMatchedByRegex("abc", "b", Range{2, 2});
       },
       "NSRangeException", "Range or index out of bounds."},
      {"capture beyond the count", [] { stringByMatching("abc", "(b)", 2); }, "NSInvalidArgumentException",
       "The capture argument is not valid."},
      {"null replacement", [&] { replaceOccurrencesOfRegex(text, "b", QString()); },
       "NSInvalidArgumentException", "The replacement string argument is NULL."},
      {"null key",
       [] {
         // Positions in the message count from one, hence "key 1 of 1" for the first pair.
         dictionaryByMatchingRegex("abc", "(b)", {{QString(), 1}});
       },
       "NSInvalidArgumentException", "The capture key (key 1 of 1) is NULL."},
      {"key with a bad capture",
       [] {
         // The pattern has one group, so captures 0 and 1 exist. The first pair is valid and the
         // second is reported, as "capture 2 of 2".
         dictionaryByMatchingRegex("abc", "(b)", {{"k", 0}, {"x", 5}});
       },
       "NSInvalidArgumentException", "The capture argument 5 (capture 2 of 2) for key 'x' is not valid."},
      {"bad enumeration options",
       [] {
         // The declared flags are 0 and 1 << 9, so a value of 1 is no known option.
         enumerateStringsMatchedByRegex("abc", "b", RKLNoOptions, kWholeString, nullptr, 1,
                                        [](qsizetype, const QStringList&, const QList<Range>&, bool*) {});
       },
       "NSInvalidArgumentException", "The RKLRegexEnumerationOptions argument is not valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "no exception";
    } catch (const RegexException& e) {
      EXPECT_EQ(e.name(), c.name);
      EXPECT_TRUE(e.reason().startsWith("*** -[QString ")) << e.what();
      EXPECT_TRUE(e.reason().endsWith("]: " + c.message)) << e.what();
    }
  }
  // The null replacement case works on this string by reference; it must be refused before the
  // string is edited.
  EXPECT_EQ(text, "abc");
}

TEST(RegexKitLiteAdditions, DictionariesByKeyAndCapture) {
  const KeysAndCaptures keys{{"name", 1}, {"value", 2}};
  // Only the first match fills the dictionary, although "b=2" matches as well.
  EXPECT_EQ(dictionaryByMatchingRegex("a=1; b=2", "(\\w)=(\\d)", keys),
            (CaptureDictionary{{"name", "a"}, {"value", "1"}}));
  EXPECT_EQ(arrayOfDictionariesByMatchingRegex("a=1; b=2", "(\\w)=(\\d)", keys).size(), 2);
  // Without a match the dictionary has no keys at all, rather than keys with empty values.
  EXPECT_TRUE(dictionaryByMatchingRegex("none", "(\\w)=(\\d)", keys).isEmpty());
  EXPECT_TRUE(arrayOfDictionariesByMatchingRegex("none", "(\\w)=(\\d)", keys).isEmpty());
}

TEST(RegexKitLiteAdditions, BlockFormsSeeEveryMatchAndCanStop) {
  QStringList seen;
  EXPECT_TRUE(enumerateStringsMatchedByRegex(
      "a1 b2 c3", "([a-z])(\\d)",
      [&](qsizetype count, const QStringList& strings, const QList<Range>& ranges, bool* stop) {
        // The pattern has two groups and the block is told 3, so this count includes the whole
        // match.
        EXPECT_EQ(count, 3);
        seen << strings[0] + "@" + QString::number(ranges[0].location);
        *stop = strings[1] == "b";
      }));
  // Stopping at "b2" keeps "c3" from being visited, and the call still returned true: a stop is
  // not an error.
  EXPECT_EQ(seen, (QStringList{"a1@0", "b2@3"}));

  seen.clear();
  enumerateStringsSeparatedByRegex(
      "x, y,z", ",\\s*",
      [&](qsizetype, const QStringList& strings, const QList<Range>&, bool*) { seen << strings[0]; });
  EXPECT_EQ(seen, (QStringList{"x", "y", "z"}));

  const QString upper = stringByReplacingOccurrencesOfRegex(
      "a1 b2", "[a-z]", [](qsizetype, const QStringList& strings, const QList<Range>&, bool*) {
        // The block runs outside the lock: it may use the functions itself.
        return stringByMatching(strings[0], ".").toUpper();
      });
  EXPECT_EQ(upper, "A1 B2");

  QString text = "one two three";
  EXPECT_EQ(
      replaceOccurrencesOfRegex(text, "\\w+",
                                [](qsizetype, const QStringList& strings, const QList<Range>&, bool* stop) {
                                  *stop = strings[0] == "two";
                                  // The text returned together with a stop is still used: "two"
                                  // becomes "3", while "three" is copied over unchanged, giving
                                  // two replacements.
                                  return QString::number(strings[0].size());
                                }),
      2);
  EXPECT_EQ(text, "3 3 three");
}

TEST(RegexKitLiteAdditions, ThreadsShareTheCacheSafely) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong] {
      // The 60 patterns differ only in an alternative that cannot match these subjects, so threads
      // keep meeting on the same expressions with different subjects. A mixed-up subject would
      // show as a wrong second capture.
      for (int i = 0; i < 500; ++i) {
        const QString subject = QStringLiteral("id-%1-%2").arg(t).arg(i);
        const QString pattern = QStringLiteral("id-(\\d+)-(\\d+)|p%1").arg(i % 60);
        if (stringByMatching(subject, pattern, 2) != QString::number(i)) ++wrong;
      }
    });
  // The joins must come before the counter is read, and before it goes out of scope, because the
  // threads hold it by reference.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Distinct patterns (owning their characters) that fall into the same set of the cache.
QStringList patternsInOneSet(int count, int* set) {
  QStringList patterns;
  for (int i = 0; patterns.size() < count; ++i) {
    const QString pattern = QStringLiteral("p%1").arg(i);
    // The first pattern, "p0", fixes the set; each later candidate is kept only if it lands in the
    // same one.
    if (patterns.isEmpty()) *set = RegexCache::setIndexFor(pattern, 0);
    if (RegexCache::setIndexFor(pattern, 0) == *set) patterns << pattern;
  }
  return patterns;
}

TEST(RegexCache, FifthPatternInASetEvictsItsLeastRecentlyUsedSlotOnly) {
  // Entries left by earlier tests could occupy slots of the chosen set and change which one is
  // evicted.
  clearStringCache();
  int set = 0;
  const QStringList same = patternsInOneSet(5, &set);
  QString elsewhere;
  for (int i = 0; elsewhere.isNull(); ++i)
    if (RegexCache::setIndexFor(QStringLiteral("q%1").arg(i), 0) != set)
      elsewhere = QStringLiteral("q%1").arg(i);

  ASSERT_EQ(captureCount(elsewhere), 0);
  // Asking for the capture count compiles and caches a pattern without needing a subject; 0 also
  // confirms that it compiled.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(captureCount(same[i]), 0);
  ASSERT_EQ(captureCount(same[0]), 0);  // touched again: same[1] is now the least recently used

  ASSERT_EQ(captureCount(same[4]), 0);
  EXPECT_FALSE(RegexCache::isCached(same[1], 0));
  for (int i : {0, 2, 3, 4}) EXPECT_TRUE(RegexCache::isCached(same[i], 0)) << i;
  EXPECT_TRUE(RegexCache::isCached(elsewhere, 0)) << "other sets are untouched";

  // The counters have grown with the earlier calls, so only the difference across one search is
  // meaningful.
  const RegexCache::Statistics before = RegexCache::statistics();
  EXPECT_EQ(stringByMatching("xp0", same[4]).isNull(), true);
  const RegexCache::Statistics after = RegexCache::statistics();
  EXPECT_EQ(after.mostRecentHits, before.mostRecentHits + 1)
      << "the same object again hits the most recent slot";
  EXPECT_EQ(after.misses, before.misses);

  clearStringCache();
  EXPECT_FALSE(RegexCache::isCached(same[4], 0));
}

TEST(RegexCache, SubjectChangedInPlaceIsSeenAfresh) {
  QString subject(3, u'a');
  EXPECT_EQ(componentsMatchedByRegex(subject, "a").size(), 3);
  subject[1] = u'b';  // same length; the cache shares the old characters, so this copies
  // The subject is now "aba". A count of 3 would mean that the old characters were searched again
  // because the length had not changed.
  EXPECT_EQ(componentsMatchedByRegex(subject, "a").size(), 2);
  flushCachedRegexData(subject);
  EXPECT_EQ(componentsMatchedByRegex(subject, "b").size(), 1);
}

}  // namespace
