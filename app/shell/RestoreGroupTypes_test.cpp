// The setting types a restore of the checked groups touches, with and without Thunderbird.
#include "RestoreGroupTypes.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

// One row of the table below. `expected` is filled by position, so its four lists stand in the
// member order of RestoreGroupTypes: archive, export, restore, import.
struct GroupCase {
  const char* name;
  RestoreGroups groups;
  bool thunderbird;
  RestoreGroupTypes expected;
  bool warned;  // mail and the address book go together and the user is asked first
};

TEST(RestoreGroupTypesTest, TypesOfTheCheckedGroupsInTheirFixedOrder) {
  // The type numbers are literal, so a changed enum value fails here as well as a changed table.
  // List equality covers the order too: 7, 6 in place of 6, 7 is a failure.
  const GroupCase cases[] = {
      {"only mail, Thunderbird installed", {.mail = true}, true, {{5}, {6, 7, 0}, {5}, {0}}, true},
      {"only mail, no Thunderbird", {.mail = true}, false, {{5}, {6, 7}, {5}, {}}, false},
      {"only the address book, no Thunderbird", {.addressbook = true}, false, {{}, {0}, {}, {0}}, false},
      {"only the address book, Thunderbird installed",
       {.addressbook = true},
       true,
       {{5}, {6, 7, 0}, {5}, {0}},
       true},
      {"browser, basic, network and iTunes",
       {.basic = true, .browser = true, .network = true, .iTunes = true},
       true,
       {{1, 12}, {2, 3, 4, 11, 8, 9, 13, 14}, {1, 12}, {2, 8, 11}},
       false},
      {"everything, Thunderbird installed",
       {true, true, true, true, true, true},
       true,
       {{5, 1, 12}, {6, 7, 0, 2, 3, 4, 11, 8, 9, 13, 14}, {5, 1, 12}, {0, 2, 8, 11}},
       false},
      {"nothing", {}, true, {}, false},
  };
  for (const GroupCase& c : cases) {
    // Names the case in a failure message; as EXPECT_EQ does not end the test, one run reports
    // every list that differs.
    SCOPED_TRACE(c.name);
    const RestoreGroupTypes types = restoreGroupTypes(c.groups, c.thunderbird);
    EXPECT_EQ(types.archiveTypes, c.expected.archiveTypes);
    EXPECT_EQ(types.exportTypes, c.expected.exportTypes);
    EXPECT_EQ(types.restoreTypes, c.expected.restoreTypes);
    EXPECT_EQ(types.importTypes, c.expected.importTypes);
    // Checked apart from the lists, because with everything checked they are tied and yet no
    // warning is due.
    EXPECT_EQ(restoresMailAndAddressbookTogether(c.groups, c.thunderbird), c.warned);
  }
}

}  // namespace
}  // namespace kc
