#include "adapters/MorkParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "TestEnvironment.h"

namespace kc {
namespace {

class MorkParserTest : public ::testing::Test {
 protected:
  // Parses the text as the whole of a file.
  bool parse(const std::string& text) {
    const std::string path = (dir_ / "test.msf").string();
    std::ofstream(path, std::ios::binary) << text;
    return parser_.open(path);
  }
  // The cells of a row, or null.
  const MorkCells* row(int tableScope, int tableId, int rowScope, int rowId) {
    MorkTableMap* tables = parser_.getTables(tableScope);
    if (!tables || !tables->count(tableId)) return nullptr;
    MorkRowMap* rows = parser_.getRows(rowScope, &(*tables)[tableId]);
    if (!rows || !rows->count(rowId)) return nullptr;
    return &(*rows)[rowId];
  }
  std::string cellText(const MorkCells* cells, int column) {
    return cells && cells->count(column) ? parser_.getValue(cells->at(column)) : "<none>";
  }

  kc::testing::TempDir dir_;
  MorkParser parser_{0x80};
};

TEST_F(MorkParserTest, DictionariesOfColumnsAndAtoms) {
  ASSERT_TRUE(parse(
      "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n< <(a=c)> (80=subject)(81=sender)>\n<(90=Hello)(0=zero)>\n"));
  EXPECT_EQ(parser_.getColumn(0x80), "subject");
  EXPECT_EQ(parser_.getColumn(0x81), "sender");
  EXPECT_EQ(parser_.getValue(0x90), "Hello");
  EXPECT_EQ(parser_.getValue(0), "zero");
  EXPECT_EQ(parser_.getValue(0x91), "");
  EXPECT_EQ(parser_.getColumn(0x90), "");
}

TEST_F(MorkParserTest, TableWithMetadataLiteralAndReferencedCells) {
  ASSERT_TRUE(parse("{1:^80 {(k^9B:c)(s=9)} [1(^80=Hi)(^81^90)]}"));
  const MorkCells* cells = row(0x80, 1, 0x80, 1);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(*cells, (MorkCells{{0x80, 0x7FFFFFFE}, {0x81, 0x90}}));
  EXPECT_EQ(parser_.getValue(0x7FFFFFFE), "Hi");
}

TEST_F(MorkParserTest, RowsMergeAndFindTheirTable) {
  ASSERT_TRUE(parse("{2:^80 [1(^80=a)] [-1(^81=b)] }\n[5(^80=c)]\n{3 -1 }"));
  const MorkCells* merged = row(0x80, 2, 0x80, 1);
  EXPECT_EQ(cellText(merged, 0x80), "a");
  EXPECT_EQ(cellText(merged, 0x81), "b");
  EXPECT_EQ(cellText(row(0x80, 2, 0x80, 5), 0x80), "c");  // the last table a row was seen in
}

TEST_F(MorkParserTest, ARowBeforeAnyTableGoesToTableOne) {
  ASSERT_TRUE(parse("[7:^82(^80=x)]"));
  EXPECT_EQ(cellText(row(0x80, 1, 0x82, 7), 0x80), "x");
}

TEST_F(MorkParserTest, MostNegativeIdsKeepTheirMagnitude) {
  ASSERT_TRUE(parse("{-80000000 [-80000000(^80=x)]}"));
  EXPECT_EQ(cellText(row(0x80, INT_MIN, 0x80, INT_MIN), 0x80), "x");
}

TEST_F(MorkParserTest, CellValueEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"[1(^80=a$C3$A9b)]",
       "a\xC3\xA9"
       "b"},
      {"[1(^80=a\\)b)]", "a)b"},
      {"[1(^80=one\\\ntwo)]", "onetwo"},
      {"[1(^80=one\\\r\ntwo)]", "one\ntwo"},
      {"[1(^80=x=y)]", "x=y"},
      {"[1(^80=2^3)]", "2^3"},
  };
  for (const auto& [text, expected] : cases) {
    MorkParser parser(0x80);
    const std::string path = (dir_ / "escape.msf").string();
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_TRUE(parser.open(path)) << text;
    const MorkCells& cells = (*parser.getRows(0x80, &(*parser.getTables(0x80))[1]))[1];
    ASSERT_TRUE(cells.count(0x80)) << text;
    EXPECT_EQ(parser.getValue(cells.at(0x80)), expected) << text;
  }
}

TEST_F(MorkParserTest, EmptyValuesStoreNothing) {
  ASSERT_TRUE(parse("<(91=)>[1(^80=)(^81^)]"));
  const MorkCells* cells = row(0x80, 1, 0x80, 1);
  ASSERT_NE(cells, nullptr);
  EXPECT_TRUE(cells->empty());
  EXPECT_EQ(parser_.getValue(0x91), "");
}

TEST_F(MorkParserTest, GroupMarkersAreSkippedAndTheirItemsParsed) {
  ASSERT_TRUE(parse("@$${1{@\n[1(^80=kept)]\n@$$}1}@\n@$${2{@[2(^80=aborted)]@$$}~abort~2}@"));
  EXPECT_EQ(cellText(row(0x80, 1, 0x80, 1), 0x80), "kept");
  EXPECT_EQ(cellText(row(0x80, 1, 0x80, 2), 0x80), "aborted");
}

TEST_F(MorkParserTest, FailuresKeepWhatWasParsedBefore) {
  EXPECT_FALSE(parse("<(90=before)> )"));
  EXPECT_EQ(parser_.lastError(), DefectedFormat);
  EXPECT_EQ(parser_.getValue(0x90), "before");

  MorkParser comment(0x80);
  std::ofstream((dir_ / "c.msf").string()) << "/ not a comment";
  EXPECT_FALSE(comment.open((dir_ / "c.msf").string()));
  EXPECT_EQ(comment.lastError(), NoError);

  MorkParser badRow(0x80);
  std::ofstream((dir_ / "r.msf").string()) << "[1(^80=a) x]";
  EXPECT_FALSE(badRow.open((dir_ / "r.msf").string()));
  EXPECT_EQ(badRow.lastError(), NoError);

  MorkParser missing(0x80);
  EXPECT_FALSE(missing.open((dir_ / "missing.msf").string()));
  EXPECT_EQ(missing.lastError(), FailedToOpen);
}

TEST_F(MorkParserTest, MailingListsOfAnAddressBook) {
  ASSERT_TRUE(
      parse("<(A1=Friends)(A2=Work)(B1=1f)(B2=2a)>\n"
            "{1:^80 [1:^81(^C1^A1)(^C7^B1)(^C8^B2)] [2:^81(^C1^A2)(^C7^B2)] [3:^80(^C1^A2)]}"));
  std::set<std::string> lists;
  parser_.retrieveLists(lists);
  EXPECT_EQ(lists, (std::set<std::string>{"Friends", "Work"}));
  std::set<int> keys;
  parser_.getRecordKeysForListTable("Friends", keys);
  EXPECT_EQ(keys, (std::set<int>{0x1f, 0x2a}));
}

}  // namespace
}  // namespace kc
