// Which setting types a restore of the checked groups touches: the safety backup archives and
// exports them before anything is overwritten, and the restore driver restores (archives) and
// imports them afterwards.
//
//   group                         archive  export          restore  import
//   mail                          5        6, 7            5        -
//   address book                  -        0               -        0
//   mail or address book, with    5        6, 7, 0         5        0
//     Thunderbird installed
//   browser                       1        2, 3, 4         1        2
//   basic                         -        11              -        11
//   network                       -        8, 9            -        8
//   iTunes                        12       13, 14          12       -
//
// With Thunderbird installed its profile holds mail and the address book together, so checking
// either one takes the third row in place of the first two. Each list keeps the fixed order
// archive 5, 1, 12; export 6, 7, 0, 2, 3, 4, 11, 8, 9, 13, 14; restore 5, 1, 12; import 0, 2, 8, 11.
//
// Thread safety: stateless.
#pragma once

#include <QList>

#include "RestoreRequest.h"

namespace kc {

struct RestoreGroupTypes {
  QList<int> archiveTypes;  // the safety backup's archived types
  QList<int> exportTypes;   // the safety backup's exported types
  QList<int> restoreTypes;  // the restore driver's archives to put back
  QList<int> importTypes;   // the restore driver's items to import

  bool operator==(const RestoreGroupTypes&) const = default;
};

RestoreGroupTypes restoreGroupTypes(const RestoreGroups& groups, bool thunderbirdInstalled);

// Exactly one of mail and the address book is checked while Thunderbird is installed: the other
// one is restored (or downloaded) with it, and the user is warned first.
bool restoresMailAndAddressbookTogether(const RestoreGroups& groups, bool thunderbirdInstalled);

}  // namespace kc
