// The demo content's refusals; what it holds is tested through the client's backends, whose file
// cipher must read what the fake's own cipher wrote.
#include "DemoContent.h"

#include <gtest/gtest.h>

#include <string>

#include "AccountProfile.h"

namespace fakecloud {
namespace {

TEST(DemoContentTest, AKeyThatIsNot32HexDigitsStoresNothing) {
  for (const std::string key : {"", "00112233445566778899AABBCCDDEE", "00112233445566778899AABBCCDDEEFG"}) {
    AccountModel model;
    const std::optional<std::string> failure = SeedDemoContent(model, key);
    ASSERT_TRUE(failure) << key;
    EXPECT_NE(failure->find("is not 32 hexadecimal digits"), std::string::npos) << *failure;
    EXPECT_TRUE(model.Children(model.RootFolder()).empty()) << key;
  }
}

TEST(DemoContentTest, AFileWhereADemoFolderGoesIsNamed) {
  AccountModel model;
  model.SeedFile(model.RootFolder(), u"Photos", "in the way");
  const std::optional<std::string> failure = SeedDemoContent(model, AccountProfile().secretKey);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("/Photos/Harbour at dusk.jpg"), std::string::npos) << *failure;
}

}  // namespace
}  // namespace fakecloud
