// The versions of the Linux programs whose settings are backed up, read where each keeps it:
//
//   mozillaVersion  Firefox and Thunderbird: "Version" of [App] in the application.ini beside
//                   the program, found through the first of `programs` on PATH (symbolic links
//                   followed) or in /usr/lib/<program>
//   chromeVersion   Chrome and Chromium: the "Last Version" file of the profile folder (written
//                   by the browser at each start), else the installed package's version without
//                   its epoch and Debian revision
//
// Both give "" when the program is not found.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace kc::ProgramVersions {

QString mozillaVersion(const QStringList& programs);
QString chromeVersion(const QString& profileFolder, const QString& package);

}  // namespace kc::ProgramVersions
