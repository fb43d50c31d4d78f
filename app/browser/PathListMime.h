// The drag data that carries cloud items between the cloud file windows: a JSON array of their
// cloud paths, in drag order, under the MIME type kPathListMimeType. Any program can put data of
// that type on a drag, so a drop reads it strictly: decodePathList() accepts only a non-empty
// array of texts, each an absolute path in normal form C lying below one of the account's top
// folders (a trashed item travels under its former path), of at most 250 UTF-8 bytes, without
// empty, "." or ".." components.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace kc {

inline constexpr char kPathListMimeType[] = "application/x-com.kestrumcloud.KestrumCloud.PathListDataType";

QByteArray encodePathList(const QStringList& cloudPaths);
// The paths, or nothing when the data breaks any of the rules above.
std::optional<QStringList> decodePathList(const QByteArray& data);

}  // namespace kc
