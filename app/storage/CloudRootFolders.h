// The account's top-level cloud folders that hold the user's files, in the order the account
// set-up makes them and the cleanup walks them. The settings backups' "/Settings" folder stands
// beside them at the root but holds no user files.
//
// Thread safety: constants.
#pragma once

#include <QStringList>

namespace kc {

inline const QStringList kCloudRootFolders = {"/Sync",   "/Desktop",      "/Documents",
                                              "/Photos", "/CameraUpload", "/Music",
                                              "/Movies", "/Quillbox",     "/UserFolder"};

}  // namespace kc
