/*
 * Builds an argument list from an Exec value in two passes: unescapedValue() undoes the string
 * escapes of the whole value, then a single scan handles quotes, blanks and field codes together,
 * gathering text in `argument` until endArgument() moves it to the list. Text put in for a field
 * code is not scanned again, so blanks, quotes or percent signs in a file name neither split nor
 * expand.
 */
#include "DesktopEntryCommand.h"

#include <QUrl>

namespace kc {
namespace {

// The escapes of a string value undone; a backslash before any other character is kept, as it
// belongs to the quoting.
QString unescapedValue(const QString& value) {
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value.at(i);
    const QChar next = i + 1 < value.size() ? value.at(i + 1) : QChar();
    if (c != u'\\' || next.isNull()) {
      text += c;
      continue;
    }
    switch (next.unicode()) {
      case u's':
        text += u' ';
        break;
      case u'n':
        text += u'\n';
        break;
      case u't':
        text += u'\t';
        break;
      case u'r':
        text += u'\r';
        break;
      case u'\\':
        text += u'\\';
        break;
      default:
        text += c;
        // Continues the for loop past the extra ++i, so only the backslash is consumed and the
        // next character gets its own round.
        continue;
    }
    ++i;
  }
  return text;
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool isQuoteEscapable(QChar c) { return c == u'"' || c == u'`' || c == u'$' || c == u'\\'; }

}  // namespace

std::optional<QStringList> desktopEntryCommand(const QString& exec, const QString& filePath) {
  const QString line = unescapedValue(exec);
  const QString fileUrl = QString::fromUtf8(QUrl::fromLocalFile(filePath).toEncoded());
  QStringList arguments;
  QString argument;
  // An argument is kept when it has text, or was written as quotes, even empty ones.
  bool keep = false;
  bool quoted = false;
  bool fileGiven = false;
  const auto endArgument = [&] {
    if (keep) arguments.append(argument);
    argument.clear();
    keep = false;
  };
  for (qsizetype i = 0; i < line.size(); ++i) {
    const QChar c = line.at(i);
    const QChar next = i + 1 < line.size() ? line.at(i + 1) : QChar();
    if (c == u'"') {
      quoted = !quoted;
      keep = true;
    } else if (quoted && c == u'\\' && isQuoteEscapable(next)) {
      argument += next;
      keep = true;
      ++i;
    } else if (!quoted && isBlank(c)) {
      endArgument();
    } else if (c == u'%' && !next.isNull()) {
      // Quoting is not tested here, so field codes expand inside quotes as well.
      ++i;
      switch (next.unicode()) {
        case u'f':
        case u'F':
          argument += filePath;
          keep = fileGiven = true;
          break;
        case u'u':
        case u'U':
          argument += fileUrl;
          keep = fileGiven = true;
          break;
        case u'%':
          argument += u'%';
          keep = true;
          break;
        // `keep` stays as it was: "%i" alone leaves no argument, while "--x=%k" leaves "--x=".
        default:
          break;
      }
    } else {
      argument += c;
      keep = true;
    }
  }
  if (quoted) return std::nullopt;
  endArgument();
  // Has to come before the file is appended, or a line such as "%i" would return the file itself
  // as the program.
  if (arguments.isEmpty()) return std::nullopt;
  if (!fileGiven) arguments.append(filePath);
  return arguments;
}

}  // namespace kc
