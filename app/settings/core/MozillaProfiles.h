// The profile a Mozilla program (Firefox, Thunderbird) starts with, found the way the program
// finds it in its profiles folder (the folder holding profiles.ini):
//
//   1. installs.ini: the "Default" of an install section. With several installs (two builds of
//      the program), the one whose profile was written to last.
//   2. profiles.ini: the "Default" of an [Install…] section, likewise.
//   3. profiles.ini: the [Profile…] section with "Default=1", else the first profile section.
//
// A profile path is relative to the profiles folder unless "IsRelative=0" or the path is
// absolute. A default that names no existing folder is passed over, and so is one that is not
// sound: a relative path leading out of the profiles folder (through ".." or a linked folder),
// a profile folder that is a symbolic link, or an "IsRelative=0" path that is not absolute. A profiles folder
// without either file (one copied by hand) gives its first folder, in name order, whose name ends in
// ".default", else the first whose name holds ".default-".
//
// The programs make an unused "….default" profile beside the one they use; that is why the
// name alone does not tell the profile.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

namespace kc::MozillaProfiles {

// The profile folder in use, or "" when there is none.
QString defaultProfile(const QString& profilesFolder);

// Firefox keeps its profiles in ~/.mozilla/firefox when that folder exists, else (a new user of
// today's Firefox) in $XDG_CONFIG_HOME/mozilla/firefox.
QString firefoxProfilesFolder(const QString& legacyFolder, const QString& configFolder);

}  // namespace kc::MozillaProfiles
