/*
 * Checks that encoded paths come back unchanged and in order, and that decoding refuses a list for
 * each single broken rule, with the length limit tried on both sides.
 */
#include "PathListMime.h"

#include <gtest/gtest.h>

namespace kc {
namespace {

TEST(PathListMimeTest, APathListSurvivesTheRoundTripInOrder) {
  const QStringList paths = {"/Documents/b.txt", "/Photos/a b/ç.jpg", "/UserFolder/x/y"};
  EXPECT_EQ(decodePathList(encodePathList(paths)), paths);
}

TEST(PathListMimeTest, ADropRefusesEverythingButAStrictPathList) {
  // A plain c followed by a combining cedilla looks like "ç", but normal form C joins the two into
  // one character, so the path differs from its normalized form.
  const QString decomposed = QStringLiteral("/Documents/c") + QChar(0x0327);
  const struct {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"not JSON", "/Documents/a"},
      {"an object", R"({"a":"/Documents/a"})"},
      {"an empty array", "[]"},
      {"a number inside", R"(["/Documents/a", 3])"},
      {"a relative path", R"(["Documents/a"])"},
      {"a top folder itself", R"(["/Documents"])"},
      {"outside the top folders", R"(["/Settings/a"])"},
      {"the trash folder", R"(["/Trash/a"])"},
      {"a sibling of a top folder", R"(["/Documentsx/a"])"},
      {"a dot-dot component", R"(["/Documents/../Photos/a"])"},
      {"a dot component", R"(["/Documents/./a"])"},
      {"an empty component", R"(["/Documents//a"])"},
      {"a trailing slash", R"(["/Documents/a/"])"},
      {"not normal form C", encodePathList({decomposed})},
      {"longer than 250 bytes", encodePathList({"/Documents/" + QString(240, u'a')})},
  };
  for (const auto& c : cases) EXPECT_EQ(decodePathList(c.data), std::nullopt) << c.what;
  // "/Documents/" takes 11 bytes, so 239 letters make exactly 250 and pass, while the 240 above
  // make 251.
  EXPECT_TRUE(decodePathList(encodePathList({"/Documents/" + QString(239, u'a')})));
}

}  // namespace
}  // namespace kc
