// Places on disk. Every path derives from $HOME and the XDG variables, so that a test can point
// them all at a temporary folder.
#pragma once

#include <sys/types.h>
#include <QFile>
#include <QString>

namespace kc::Paths {

// $HOME when set, else the home folder of the user's password entry.
QString homeDirectory();
// The user's library folder: $XDG_DATA_HOME, else ~/.local/share.
QString libraryDirectory();
// $XDG_CONFIG_HOME, else ~/.config.
QString configDirectory();
// $TMPDIR, else /tmp.
QString systemTemporaryDirectory();

// The application's temporary folder, private to the user:
// <system temporary folder>/<bundle identifier>-<uid>, created mode 0700 when missing. Empty
// (and logged) when it cannot be made, or when the path is taken by something that is not a
// folder of this user (another user's folder, a symbolic link, a file): the application then
// refuses to use it rather than share files with another account.
QString privateTemporaryDirectory();
// Where that folder is, whether it exists or not; nothing is created or checked.
QString privateTemporaryDirectoryPath();
// The same check for any folder: a folder at `path` owned by `owner` with mode 0700, created
// when missing (with its missing parents, mode 0700 too) and narrowed to 0700 when it is wider.
// On failure `failure`, when given, says why; nothing is logged.
bool ensurePrivateDirectory(const QString& path, uid_t owner, QString* failure = nullptr);

// What the application keeps under the home is this user's alone: files 0600 in folders 0700,
// whatever the umask. The three helpers below are the one way to get there.
//
// Every folder from `root` down to `path` (root itself included) made private for this user as
// ensurePrivateDirectory() does. A path that is not below root is made private alone.
bool ensurePrivateDirectories(const QString& root, const QString& path, QString* failure = nullptr);
// Writes the file whole (a temporary file renamed over it) with mode 0600, also where it replaces
// a file of a wider mode. Its folder must exist.
bool writePrivateFile(const QString& path, const QByteArray& data, QString* failure = nullptr);
// Narrows what another part wrote (downloads, archives, copies) at `path` and below: folders to
// 0700, files to 0600. Symbolic links are neither followed nor changed. False when something
// could not be narrowed.
bool makeTreePrivate(const QString& path);

// Opens the file creating it, when new, with mode 0600, as files in the temporary folder are.
bool openPrivateFile(QFile& file, QIODevice::OpenMode mode);

enum class UserFolder { Desktop, Documents, Downloads, Pictures, Music, Movies, Sync, CameraUpload };
// The XDG user folder of that kind (Movies is the videos folder); Sync and CameraUpload sit in
// the home folder.
QString userFolder(UserFolder folder);

// Resolves a path whose components may differ in case from what is on disk (paths written for a
// case-insensitive disk): each component that does not exist as written is matched against the
// folder's entries without regard to case. Components that match nothing are kept as written.
QString resolveCaseInsensitive(const QString& path);
// The same for names in another Unicode normal form: a component that does not exist as written
// takes the name of the entry whose normal form C equals its own (a folder created with
// decomposed characters, written here in normal form C).
QString resolveNormalizationForm(const QString& path);

}  // namespace kc::Paths
