/*
 * Keeps one desktop entry file per login item and finds items by the program they start, not by
 * file name. Lookup, adding and removal share one path: itemFiles lists the folder, findItem runs
 * resolveItem on each file in turn, and the first exact match decides. Adding searches first, then
 * picks an unused file name and writes the entry. What quotedExecArgument writes, execProgram must
 * decode to the same path, or an added item would not be found again.
 */
#include "LoginItems.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>
#include <optional>

#include "AppLog.h"
#include "Paths.h"

namespace kc {
namespace {

const QString kDesktopSuffix = QStringLiteral(".desktop");
// The argument that tells the program it was started with the session.
const QString kLaunchedAsLoginItem = QStringLiteral("--autostart");

// Desktop entry values escape "\" and control characters; an "Exec" argument is quoted with
// double quotes inside which ", `, $ and \ take a backslash, and "%" is written "%%".
QString quotedExecArgument(const QString& path) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : path) {
    // First layer, the argument quoting: a$b becomes a\$b.
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  // Doubled because a single "%" starts a field code such as %U in an Exec line.
  quoted.replace(u'%', QStringLiteral("%%"));
  // Second layer, the value escaping, doubles the backslashes of the first: a\$b is stored as
  // a\\$b. A line break turns into \n, so the entry stays on one line.
  QString value;
  for (const QChar c : quoted) {
    if (c == u'\\')
      value += QStringLiteral("\\\\");
    else if (c == u'\n')
      value += QStringLiteral("\\n");
    else if (c == u'\t')
      value += QStringLiteral("\\t");
    else if (c == u'\r')
      value += QStringLiteral("\\r");
    else
      value += c;
  }
  return value;
}

// Undoes the value escaping only; the quoting is left for execProgram. An unknown escape yields
// the character after the backslash.
QString unescapedValue(const QString& value) {
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
    if (value[i] != u'\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const QChar next = value[++i];
    if (next == u's')
      text += u' ';
    else if (next == u'n')
      text += u'\n';
    else if (next == u't')
      text += u'\t';
    else if (next == u'r')
      text += u'\r';
    else
      text += next;
  }
  return text;
}

// The program of an "Exec" value: its first argument, unquoted.
QString execProgram(const QString& exec) {
  // The layers come off in the reverse order of writing: value escapes first, then quotes and
  // their backslashes, then "%%".
  const QString command = unescapedValue(exec).trimmed();
  QString program;
  if (command.startsWith(u'"')) {
    for (qsizetype i = 1; i < command.size() && command[i] != u'"'; ++i) {
      // Steps over the backslash, so an escaped quote is taken as text and does not end the
      // program.
      if (command[i] == u'\\' && i + 1 < command.size()) ++i;
      program += command[i];
    }
  } else {
    // Unquoted form: everything up to the first space.
    program = command.section(u' ', 0, 0);
  }
  return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// The program an item starts, or the reason (an errno value) it does not resolve.
struct Resolution {
  QString path;
  int error = 0;
};

// Reads the whole file before judging it, so the order of the keys does not matter; if a key is
// repeated, the last one wins.
Resolution resolveItem(const QString& itemFile) {
  QFile file(itemFile);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {{}, EACCES};
  bool inMainGroup = false;
  QString exec;
  bool hidden = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.startsWith(u'[')) {
      // Entries can hold further groups, such as desktop actions with an Exec of their own; only
      // keys of the main group count.
      inMainGroup = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inMainGroup) continue;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    if (key == QStringLiteral("Exec")) exec = value;
    if (key == QStringLiteral("Hidden")) hidden = value == QStringLiteral("true");
  }
  if (hidden) return {{}, ENOENT};
  const QString program = execProgram(exec);
  // Catches a missing Exec line too, as the empty string is not an absolute path. A bare command
  // name is not searched for in PATH.
  if (!QDir::isAbsolutePath(program)) return {{}, EINVAL};
  if (!QFileInfo::exists(program)) return {{}, ENOENT};
  return {program, 0};
}

// The item files of the list in name order; std::nullopt when the folder cannot be read. A
// folder that does not exist yet is an empty list.
std::optional<QStringList> itemFiles(LoginItemList list) {
  const QString folder = loginItemsFolder(list);
  const QFileInfo info(folder);
  if (!info.exists()) return QStringList();
  // Listing a folder needs read permission, reaching the files in it needs execute permission.
  if (!info.isDir() || !info.isReadable() || !info.isExecutable()) return std::nullopt;
  QStringList files;
  // Sorting by name fixes which of several matching items findItem returns first.
  const QStringList names =
      QDir(folder).entryList({QStringLiteral("*") + kDesktopSuffix}, QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : names) files.append(folder + u'/' + name);
  return files;
}

// The first item file that resolves to the path; logs the items that do not resolve.
QString findItem(const QStringList& files, const QString& path) {
  for (const QString& file : files) {
    const Resolution resolution = resolveItem(file);
    if (resolution.error != 0) {
      KC_LOG("", "Failed:LSSharedFileListItemResolve[err=%ld]", long(resolution.error));
      continue;
    }
    if (resolution.path == path) return file;
  }
  return {};
}

// Two programs may share a file name, so a taken name gets a number: app.desktop, then
// app-2.desktop, app-3.desktop.
QString newItemFile(const QString& folder, const QString& path) {
  QString base = QFileInfo(path).fileName();
  // A path ending in "/" has an empty file name.
  if (base.isEmpty()) base = QStringLiteral("item");
  QString candidate = folder + u'/' + base + kDesktopSuffix;
  for (int n = 2; QFileInfo::exists(candidate); ++n)
    candidate = folder + u'/' + base + u'-' + QString::number(n) + kDesktopSuffix;
  return candidate;
}

bool writeItem(const QString& itemFile, const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // The three-argument arg() fills all places in one pass, so a "%1" or "%2" inside the path is
  // not taken for a placeholder.
  const QString contents =
      QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3\n")
          .arg(name.isEmpty() ? path : name, quotedExecArgument(path), kLaunchedAsLoginItem);
  QSaveFile file(itemFile);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(contents.toUtf8());
  // Moves the finished file into place; it returns false if an earlier write failed, so write()
  // needs no check of its own.
  return file.commit();
}

}  // namespace

QString loginItemsFolder(LoginItemList) { return Paths::configDirectory() + QStringLiteral("/autostart"); }

bool ExistsLoginItem(const QString& path, LoginItemList list) {
  const std::optional<QStringList> files = itemFiles(list);
  // False here means that the list could not be read, which the caller cannot tell from a missing
  // item.
  if (!files) {
    KC_LOG("", "Failed:LSSharedFileListCreate");
    return false;
  }
  return !findItem(*files, path).isEmpty();
}

int AddLoginItem(const QString& path, LoginItemList list) {
  if (!QDir::isAbsolutePath(path)) {
    KC_LOG("", "Failed:CFURLCreateWithFileSystemPath:[path=%s]", qUtf8Printable(path));
    return -1;
  }
  const QString folder = loginItemsFolder(list);
  // The folder is created only when adding. A failed mkpath is treated like an unreadable list.
  const std::optional<QStringList> files = QDir().mkpath(folder) ? itemFiles(list) : std::nullopt;
  if (!files) {
    KC_LOG("", "Failed:LSSharedFileListCreate");
    return -1;
  }
  // An item that does not resolve is no match, so a hidden entry for the same program does not
  // stop a new one from being added.
  if (!findItem(*files, path).isEmpty()) return 0;
  if (!writeItem(newItemFile(folder, path), path)) {
    KC_LOG("", "Failed:LSSharedFileListInsertItemURL[path=%s]", qUtf8Printable(path));
    return -1;
  }
  return 0;
}

int DelLoginItem(const QString& path, LoginItemList list) {
  const std::optional<QStringList> files = itemFiles(list);
  if (!files) {
    KC_LOG("", "Failed:LSSharedFileListCreate");
    return -1;
  }
  const QString item = findItem(*files, path);
  // An item whose program is gone ends up here as well: the result is 0 and its file stays.
  if (item.isEmpty()) return 0;
  if (unlink(QFile::encodeName(item).constData()) != 0) {
    // Saved first, as logging may change errno.
    const int error = errno;
    KC_LOG("", "Failed:LSSharedFileListItemRemove[err=%ld][path=%s]", long(error), qUtf8Printable(path));
    return error;
  }
  return 0;
}

}  // namespace kc
