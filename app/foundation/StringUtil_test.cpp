/*
 * Checks the text helpers against exact results, except for the random UUIDs, which are matched by
 * their form and compared with each other.
 */
#include "StringUtil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "QtTestPrinters.h"

namespace kc {
namespace {

// The row with QChar(0) expects the digest of "abc", because the text ends at the zero for md5().
// The "é" row pins the encoding: its two UTF-8 bytes digest differently from a single Latin-1
// byte.
TEST(StringUtilTest, Md5IsTheStandardDigestOfTheTextBeforeAnyZero) {
  // The vectors of RFC 1321.
  const std::pair<QString, const char*> cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {QString("abc") + QChar(0) + "def", "900150983cd24fb0d6963f7d28e17f72"},
      {QString::fromUtf8("é"), "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
  };
  for (const auto& [text, digest] : cases) EXPECT_EQ(Util::md5(text), digest) << text.toStdString();
}

// Covers the root, a folder without a closing slash and one with it; the blank in "a b" stays as
// it is.
TEST(StringUtilTest, AChildPathHasOneSlashBeforeTheName) {
  EXPECT_EQ(Util::childPath("/", "a"), "/a");
  EXPECT_EQ(Util::childPath("/Documents", "a"), "/Documents/a");
  EXPECT_EQ(Util::childPath("/home/u/", "a b"), "/home/u/a b");
}

TEST(StringUtilTest, UuidsAreNewUpperCaseAndHyphenated) {
  // Anchored at both ends, so braces, lower-case digits or surrounding text would fail.
  static const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  const QString first = Util::UUIDString();
  const QString second = Util::UUIDString();
  EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
  // A constant could match the form as well; only a second call shows that the value is new.
  EXPECT_NE(first, second);
}

TEST(StringUtilTest, NormalFormCComposes) {
  // Eight UTF-16 units that must compose to six, as each mark merges with the letter before it.
  const QString decomposed =
      QString::fromUtf8("Cafe\xCC\x81/\xE3\x81\x8B\xE3\x82\x99");  // e + acute, ka + voicing mark
  EXPECT_EQ(Util::normalizationFormC(decomposed), QString::fromUtf8("Café/が"));
  EXPECT_EQ(Util::normalizationFormC(QString::fromUtf8("Café")), QString::fromUtf8("Café"));
  EXPECT_EQ(Util::normalizationFormC(""), "");
}

TEST(StringUtilTest, KindNames) {
  EXPECT_EQ(Util::kindName("a"), QString::fromUtf8("自動"));
  EXPECT_EQ(Util::kindName("m"), QString::fromUtf8("手動"));
  // Codes match whole and by case, so "A" and "am" have no label.
  for (const char* other : {"", "A", "M", "am", "x"}) EXPECT_EQ(Util::kindName(other), "") << other;
}

}  // namespace
}  // namespace kc
