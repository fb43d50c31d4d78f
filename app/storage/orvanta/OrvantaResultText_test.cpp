// The engine's failure codes as the user reads them: words first, the code after.
#include "OrvantaResultText.h"

#include <gtest/gtest.h>

#include "OrvantaCall.h"
#include "QtTestPrinters.h"
#include "StorageError.h"

namespace kc {
namespace {

// The first three codes have texts of their own; -4242 stands for a code without one and must fall
// back to the general refusal.
TEST(OrvantaResultTextTest, EachCodeIsToldInWordsWithTheCodeAfter) {
  const struct {
    int code;
    QString text;
  } cases[] = {
      {-980, "The item was not found in the cloud. (storage engine code -980)"},
      {-112, "An item of that name already exists in the cloud. (storage engine code -112)"},
      {-910, "The connection to the storage service failed or dropped. (storage engine code -910)"},
      {-4242, "The storage engine refused the request. (storage engine code -4242)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(orvantaResultText(c.code), c.text);
    // An Error built by OrvantaCall must carry the same words and still keep the raw number in its
    // code, because callers compare codes such as -932 and never parse the text.
    const Error error = OrvantaCall::error(c.code);
    EXPECT_EQ(error.domain, StorageDomain::kOrvanta);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.description, c.text);
  }
}

}  // namespace
}  // namespace kc
