#include "adapters/ModifiedUTF7.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "adapters/KCException.h"

namespace kc::ModifiedUTF7 {
namespace {

TEST(ModifiedUTF7, Decodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"INBOX", "INBOX"},
      {"Entw&APw-rfe", "Entwürfe"},
      {"&-", "&"},
      {"Tom &- Jerry", "Tom & Jerry"},
      {"&ZeVnLIqe-", "日本語"},
      {"&ZeVnLIqe", "日本語"},                   // no closing "-" at the end
      {"&AGE", "a"},                             // three characters, padded with one "="
      {"&2D3eAA-", "\xF0\x9F\x98\x80"},          // a surrogate pair
      {"&U,BTFw-", "\xE5\x8F\xB0\xE5\x8C\x97"},  // "," stands for "/"
      {"Gr&APw-&APw-", "Grüü"},
      {"caf\xC3\xA9 &AOk-", "café é"},  // text outside a run is kept as it is
  };
  for (const auto& [encoded, expected] : cases)
    EXPECT_EQ(modifiedUTF7Decode(QString::fromUtf8(encoded)), QString::fromUtf8(expected)) << encoded;
}

TEST(ModifiedUTF7, MalformedTextsRaiseIncorrectForm) {
  for (const char* encoded : {"abc&", "&", "&A-", "x&AGEAY-"}) {
    try {
      modifiedUTF7Decode(encoded);
      ADD_FAILURE() << encoded << " decoded";
    } catch (const KCException& e) {
      EXPECT_EQ(e.name(), "incorrect form");
      EXPECT_EQ(e.reason(), "incorrect form");
    }
  }
}

}  // namespace
}  // namespace kc::ModifiedUTF7
