// Cloud entry records made from the engine's listing entries: "path" (folder listings), "name",
// "isDirectory" (type 1), "kind", "modDate", "size", "fileNumber", "upOKFlag", and in the trash
// "href" (the former path) and "delDate". Stateless; callable from any thread once the bundle's
// string table is loaded.
#pragma once

#include <QString>
#include <cstddef>

#include "CloudEntry.h"
#include "VentrixAPI.h"

namespace kc::OrvantaEntry {

// The UTF-16 text of the name or path field at `offset` in a packed record, up to its last unit
// that is not zero: a NUL inside the text is kept.
QString wideTextAt(const void* record, std::size_t offset);
// "Folder" for a folder, "Document" for a name without extension, else "<EXT> File" (the
// string table's "folderType", "generalFileType" and "fileType").
QString kind(const QString& name, bool isDirectory);

CloudEntry fromFolderEntry(const UDM_FILEINFO_ITEM_NEW& item, const QString& folderPath);
CloudEntry fromTrashEntry(const UDM_FILEINFO_ITEM_DEL& item);

}  // namespace kc::OrvantaEntry
