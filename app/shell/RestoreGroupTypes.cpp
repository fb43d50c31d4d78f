/*
 * Turns the checked groups into four lists of setting type numbers by filtering fixed tables.
 * restoreGroupTypes decides once whether Thunderbird ties mail to the address book, and typesOf
 * walks each table with that one answer, so the four lists cannot disagree about it. The order of
 * a list comes from its table, not from the groups. The last function answers a narrower question,
 * for the warning before a run.
 */
#include "RestoreGroupTypes.h"

#include "core/KCSettingType.h"

namespace kc {
namespace {

// The types of each list in their fixed order, with the group that brings each one in.
enum class Group { Mail, Addressbook, Browser, Basic, Network, iTunes };

struct TypeOfGroup {
  int type;
  Group group;
};

// Mail's and the address book's rows are chosen apart from the others (see the header), so
// `mailAndAddressbook` stands for both when Thunderbird ties them.
QList<int> typesOf(std::initializer_list<TypeOfGroup> table, const RestoreGroups& groups,
                   bool mailAndAddressbook) {
  QList<int> types;
  // Rows of unchecked groups leave no gap: with only browser and network checked the export table
  // gives 2, 3, 4, 8, 9.
  for (const TypeOfGroup& entry : table) {
    bool checked = false;
    // There is no default case: a Group value without a case here keeps `checked` false, and its
    // rows drop out silently.
    switch (entry.group) {
      case Group::Mail:
        checked = groups.mail || mailAndAddressbook;
        break;
      case Group::Addressbook:
        checked = groups.addressbook || mailAndAddressbook;
        break;
      case Group::Browser:
        checked = groups.browser;
        break;
      case Group::Basic:
        checked = groups.basic;
        break;
      case Group::Network:
        checked = groups.network;
        break;
      case Group::iTunes:
        checked = groups.iTunes;
        break;
    }
    if (checked) types.append(entry.type);
  }
  return types;
}

}  // namespace

RestoreGroupTypes restoreGroupTypes(const RestoreGroups& groups, bool thunderbirdInstalled) {
  // Thunderbird alone brings nothing in; one of the two boxes must be checked. With only the
  // address book checked the lists become 5 / 6, 7, 0 / 5 / 0.
  const bool together = thunderbirdInstalled && (groups.mail || groups.addressbook);
  return {
      .archiveTypes = typesOf({{KCSettingTypeMail, Group::Mail},
                               {KCSettingTypeBrowser, Group::Browser},
                               {KCSettingTypeiTunes, Group::iTunes}},
                              groups, together),
      .exportTypes = typesOf({{KCSettingTypeMailAccount, Group::Mail},
                              {KCSettingTypeMailSummary, Group::Mail},
                              {KCSettingTypeAddressbook, Group::Addressbook},
                              {KCSettingTypeBrowserBookmark, Group::Browser},
                              {KCSettingTypeBrowserCookie, Group::Browser},
                              {KCSettingTypeBrowserHistory, Group::Browser},
                              {KCSettingTypeDesktop, Group::Basic},
                              {KCSettingTypeNetworkWiFi, Group::Network},
                              {KCSettingTypeNetworkPPPoE, Group::Network},
                              {KCSettingTypeiTunesBackup, Group::iTunes},
                              {KCSettingTypeiTunesPlaylist, Group::iTunes}},
                             groups, together),
      .restoreTypes = typesOf({{KCSettingTypeMail, Group::Mail},
                               {KCSettingTypeBrowser, Group::Browser},
                               {KCSettingTypeiTunes, Group::iTunes}},
                              groups, together),
      .importTypes = typesOf({{KCSettingTypeAddressbook, Group::Addressbook},
                              {KCSettingTypeBrowserBookmark, Group::Browser},
                              {KCSettingTypeNetworkWiFi, Group::Network},
                              {KCSettingTypeDesktop, Group::Basic}},
                             groups, together),
  };
}

// False when both are checked, where `together` above is true: the lists are tied then too, but
// nothing unasked is added.
bool restoresMailAndAddressbookTogether(const RestoreGroups& groups, bool thunderbirdInstalled) {
  return thunderbirdInstalled && groups.mail != groups.addressbook;
}

}  // namespace kc
