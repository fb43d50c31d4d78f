/*
 * Checks which server-list entry is chosen as the endpoint, and how its host, port and scheme are
 * read. Each row holds a JSON array and the expected endpoint, or nothing when no entry should
 * match. The loop parses the row, makes the choice and compares the fields one by one, naming the
 * row in a failure.
 */
#include "MorvaneEndpoint.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "QtTestPrinters.h"

namespace kc {
namespace {

// Text that does not parse gives an empty array, so a typing mistake in a row behaves like "no
// entries".
QJsonArray listOf(const char* json) { return QJsonDocument::fromJson(json).array(); }

// In the row with two matches the second entry matches by serverType alone and the third not at
// all, so the last match differs from the last entry.
TEST(MorvaneEndpoint, TheLastMatchingEntryWins) {
  const struct {
    const char* name;
    const char* serverInfo;
    std::optional<MorvaneEndpoint> expected;
  } cases[] = {
      {"no entries", "[]", std::nullopt},
      {"only other storage", R"([{"storageType":1,"serverType":2,"hostName":"o","port":1,"scheme":"http"}])",
       std::nullopt},
      {"host name", R"([{"storageType":2,"serverType":2,"hostName":"mv","ipAddress":"10.0.0.1","port":443,
         "scheme":"https"}])",
       MorvaneEndpoint{"mv", 443, "https"}},
      {"empty host name: the address", R"([{"storageType":2,"hostName":"","ipAddress":"10.0.0.1","port":80,
         "scheme":"http"}])",
       MorvaneEndpoint{"10.0.0.1", 80, "http"}},
      {"two matches: the last", R"([{"storageType":2,"hostName":"first","port":1,"scheme":"http"},
         {"storageType":1,"serverType":1,"hostName":"second","port":2,"scheme":"https"},
         {"storageType":1,"serverType":2,"hostName":"third","port":3,"scheme":"http"}])",
       MorvaneEndpoint{"second", 2, "https"}},
      {"numbers as text", R"([{"storageType":"2","hostName":"mv","port":"8080","scheme":"http"}])",
       MorvaneEndpoint{"mv", 8080, "http"}},
  };
  for (const auto& test : cases) {
    const std::optional<MorvaneEndpoint> chosen = chooseMorvaneEndpoint(listOf(test.serverInfo));
    // Ends the test on a mismatch, so expected holds a value wherever it is dereferenced below.
    ASSERT_EQ(chosen.has_value(), test.expected.has_value()) << test.name;
    if (chosen) {
      EXPECT_EQ(chosen->host, test.expected->host) << test.name;
      EXPECT_EQ(chosen->port, test.expected->port) << test.name;
      EXPECT_EQ(chosen->scheme, test.expected->scheme) << test.name;
    }
  }
}

}  // namespace
}  // namespace kc
