// The cloud entries of the items the scripted HTTP storage lists (the parsed file info of the
// kcsmv library). Internal to the backend. Stateless; callable from any thread once the bundle is
// loaded.
#pragma once

#include <QString>
#include <optional>

#include "CloudEntry.h"
#include "kcsmv_response.h"

namespace kc::MorvaneEntries {

constexpr char kFolderContentType[] = "httpd/unix-directory";

// The entry of one item: "name" is the last component of its "href" (nothing when there is
// none), "kind" the localized folder kind or the upper-case extension with the localized file
// kind, "modDate" its "datetime" and, for trash items, "delDate" its "deletetime" (both
// "yyyy/MM/dd HH:mm:ss" in Japan time), "size" its "actualsize" and "href" its "href". "path" is
// the folder + "/" + name when a folder is given (listings of a folder), else left empty (the
// trash). In a folder's listing, an item whose "href" does not name a child of that folder (its
// folders compared in normal form C) is left out with a log line: its path would be another
// item's.
std::optional<CloudEntry> entryOf(const kcsmv_result_item_t& item, const std::optional<QString>& folder);

}  // namespace kc::MorvaneEntries
