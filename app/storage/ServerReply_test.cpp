/*
 * Checks the reply readers against small JSON literals parsed by Qt, so that the values carry the
 * types a parsed reply has. One test covers the status, the other the texts and integers.
 */
#include "ServerReply.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "QtTestPrinters.h"

namespace kc {
namespace {

// A literal that does not parse gives a null document and so an empty array here: a typing error
// in a case reads as a reply without a status.
QJsonValue parse(const char* json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// 128.0 counts because its fraction is zero; 1e300 is whole as well but fails the range check.
TEST(ServerReplyTest, OnlyAnIntegralStatusOfAnObjectCounts) {
  const struct {
    const char* reply;
    qint64 status;
  } cases[] = {
      {R"({"status":1})", 1},       {R"({"status":-5,"x":"y"})", -5},
      {R"({"status":128.0})", 128}, {R"({"x":1})", 0},
      {R"({"status":"1"})", 0},     {R"({"status":1.5})", 0},
      {R"({"status":true})", 0},    {R"({"status":null})", 0},
      {R"([{"status":1}])", 0},     {R"({"status":{"code":1}})", 0},
      {R"({"status":1e300})", 0},
  };
  for (const auto& test : cases)
    EXPECT_EQ(ServerReply::statusOf(parse(test.reply)), test.status) << test.reply;
}

// The two readers differ on the same value: 2.5 is "2.5" as a text but 2 as an integer, and "
// 42abc" gives 42 from the digits after its blank.
TEST(ServerReplyTest, ValuesReadAsTextsAndIntegers) {
  const QJsonObject reply = parse(R"({"text":"50","number":50,"fraction":2.5,"lead":" 42abc","flag":true,
                                       "null":null,"list":[1]})")
                                .toObject();
  EXPECT_EQ(ServerReply::textOf(reply.value("text")), "50");
  EXPECT_EQ(ServerReply::textOf(reply.value("number")), "50");
  EXPECT_EQ(ServerReply::textOf(reply.value("fraction")), "2.5");
  EXPECT_TRUE(ServerReply::textOf(reply.value("missing")).isNull());
  EXPECT_TRUE(ServerReply::textOf(reply.value("null")).isNull());
  EXPECT_TRUE(ServerReply::textOf(reply.value("list")).isNull());

  EXPECT_EQ(ServerReply::integerOf(reply.value("text")), 50);
  EXPECT_EQ(ServerReply::integerOf(reply.value("number")), 50);
  EXPECT_EQ(ServerReply::integerOf(reply.value("fraction")), 2);
  EXPECT_EQ(ServerReply::integerOf(reply.value("lead")), 42);
  EXPECT_EQ(ServerReply::integerOf(reply.value("flag")), 1);
  EXPECT_EQ(ServerReply::integerOf(reply.value("missing")), 0);
  EXPECT_EQ(ServerReply::integerOf(reply.value("list")), 0);
}

}  // namespace
}  // namespace kc
