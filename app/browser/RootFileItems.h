// The root nodes of a cloud file window's sidebar, in the sidebar's order: /Sync (unless the base
// setting "sync" is "disable"), /Desktop, /Documents, /Photos, /CameraUpload (unless
// "file_camera_sync" is "disable"), /Music, /Movies, /Quillbox, /UserFolder (unless "folder" is
// "disable") and /Trash last. Each is a folder node without parent, named by its display name in
// Properties (the path's last component when Properties has none). A setting that is missing
// counts as not "disable".
//
// Thread safety: main thread (it makes nodes for a window).
#pragma once

#include <QList>

#include "BaseSettings.h"
#include "FileItem.h"

namespace kc::RootFileItems {

QList<FileItem::Ptr> make(const BaseSettingMap& baseSettings);

}  // namespace kc::RootFileItems
