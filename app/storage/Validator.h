// The rules a name or a path must meet before it is sent to the cloud, and the one a cloud name
// must meet before it names a local file. The user interface, the folder sync and the download
// test names with them and skip or refuse what fails. Stateless; callable from any
// thread.
#pragma once

#include <QString>
#include <optional>

namespace kc {

class Validator {
 public:
  // 0 when the name can be a cloud item's name, -1 when it is empty, "." or "..", ends in "." or
  // a blank or in the thumbnail suffix "$thumb", or holds one of ¥ < > : " / \ | ? *.
  static int validateFileName(const QString& name);
  // 0 when the path's UTF-8 form has at most 250 bytes, -1 when it is longer.
  static int validateFilePath(const QString& path);
  // Whether a cloud item's name may be joined into a local path: one path component naming a
  // child of the folder, so not "", "." or "..", nor holding "/" or NUL, and a name the file
  // system keeps as it is: one that comes back unchanged from its file name's bytes (an unpaired
  // UTF-16 surrogate does not, and would name the file of another cloud name).
  static bool isSafeLocalName(const QString& name);
  // The one way cloud names become a local path: `folder` joined with `relativePath` (names
  // separated by "/", a leading "/" allowed). Nothing when a name is not safe (above), when a
  // folder on the way exists as anything but a folder (a symbolic link would lead elsewhere), or
  // when the result would not lie inside `folder`.
  static std::optional<QString> localPathInside(const QString& folder, const QString& relativePath);
};

}  // namespace kc
