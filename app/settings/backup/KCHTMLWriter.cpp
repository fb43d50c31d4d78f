#include "backup/KCHTMLWriter.h"

#include <QDir>
#include <QFile>

#include "AppLog.h"
#include "Bundle.h"
#include "Paths.h"
#include "adapters/KCDictionaryExtensions.h"
#include "core/KCDateExtensions.h"
#include "core/KCManager.h"
#include "html/GTMNSStringHTMLAdditions.h"

namespace kc {
namespace {

const QString kPlaceholderOpen = QStringLiteral("{$");

// The page with each placeholder that has a value replaced by it; values are not searched again.
QString filled(const QString& page, const QHash<QString, QString>& values) {
  QString result;
  result.reserve(page.size());
  qsizetype from = 0;
  qsizetype open = page.indexOf(kPlaceholderOpen);
  while (open >= 0) {
    const qsizetype close = page.indexOf(u'}', open + kPlaceholderOpen.size());
    if (close < 0) break;
    const auto value = values.constFind(page.mid(open, close - open + 1));
    if (value == values.cend()) {
      // Not a placeholder of ours; go on after its opening, which may start a real one further on.
      open = page.indexOf(kPlaceholderOpen, open + kPlaceholderOpen.size());
      continue;
    }
    result += QStringView(page).mid(from, open - from);
    result += *value;
    from = close + 1;
    open = page.indexOf(kPlaceholderOpen, from);
  }
  result += QStringView(page).mid(from);
  return result;
}

}  // namespace

KCHTMLWriter::KCHTMLWriter() : templateName_(QString::fromLatin1(kKCHTMLTemplateGeneral)) {}

bool KCHTMLWriter::write() {
  if (!loadTemplate(templateName_)) return false;
  if (!buildHTML()) return false;
  return writePage(QString::fromLatin1(kKCDisplayFileName));
}

bool KCHTMLWriter::buildHTML() {
  if (title_) replaceString(escaped(*title_), QStringLiteral("{$title}"));
  if (body_) replaceString(*body_, QStringLiteral("{$body}"));
  return true;
}

void KCHTMLWriter::replaceString(const QString& replacement, const QString& key) {
  replacements_.insert(key, replacement);
}

void KCHTMLWriter::replaceStringWithTemplateName(const QString& key, const QString& templateName) {
  const std::optional<QString> piece = readResource(templateName, QString::fromLatin1(kKCHTMLExtension));
  if (piece) content_.replace(key, *piece);
}

void KCHTMLWriter::setJQueryString() {
  const std::optional<QString> library =
      readResource(QStringLiteral("jquery-1.10.1.min"), QStringLiteral("js"));
  if (library) replaceString(*library, QStringLiteral("{$jquery}"));
}

void KCHTMLWriter::setProcessDateString() {
  replaceString(escaped(KCExtensions::dateTimeString(processDate_)), QStringLiteral("{$date}"));
}

void KCHTMLWriter::setComputerNameString() {
  replaceString(escaped(KCManager::computerName()), QStringLiteral("{$computer}"));
}

bool KCHTMLWriter::loadTemplate(const QString& name) {
  replacements_.clear();
  const std::optional<QString> page = readResource(name, QString::fromLatin1(kKCHTMLExtension));
  if (!page) return false;
  content_ = *page;
  return true;
}

bool KCHTMLWriter::writePage(const QString& fileName) const {
  return Paths::writePrivateFile(QDir(basePath_).filePath(fileName),
                                 filled(content_, replacements_).toUtf8());
}

bool KCHTMLWriter::containsPayloadKey(const QString& key) const {
  return JSONObject_.typeId() == QMetaType::QVariantMap && KCExtensions::containsKey(object(), key);
}

QString KCHTMLWriter::escaped(const QVariant& value) {
  return GTMNSStringHTMLAdditions::gtm_stringByEscapingForHTML(value.toString());
}

QString KCHTMLWriter::localizedTitle(const char* entry) {
  return Bundle::mainBundle().localizedString(QString::fromLatin1(entry));
}

bool KCHTMLWriter::buildTableHTML(const char* payloadKey, const char* headPiece, const char* titleEntry,
                                  bool withJQuery, bool withRowIds,
                                  const std::function<QString(const QVariantMap& element)>& cellsOf) {
  const QString key = QString::fromLatin1(payloadKey);
  if (!containsPayloadKey(key)) return false;
  setProcessDateString();
  setComputerNameString();
  if (withJQuery) setJQueryString();
  replaceStringWithTemplateName(QStringLiteral("{$head}"), QString::fromLatin1(headPiece));
  replaceString(escaped(localizedTitle(titleEntry)), QStringLiteral("{$title}"));
  const QVariantList elements = object().value(key).toList();
  QString rows;
  for (qsizetype index = 0; index < elements.size(); ++index)
    rows += tableRow(index, cellsOf(elements[index].toMap()), withRowIds);
  replaceString(rows, QStringLiteral("{$body}"));
  return true;
}

void KCHTMLWriter::setPageHeading(const char* titleEntry) {
  setProcessDateString();
  setComputerNameString();
  replaceString(escaped(localizedTitle(titleEntry)), QStringLiteral("{$title}"));
}

QString KCHTMLWriter::tableCell(const QString& markup) { return QStringLiteral("<td>%1</td>\n").arg(markup); }

QString KCHTMLWriter::maskedPasswordCell(const QVariant& password) {
  return QStringLiteral(
             "<td>\n<div class=\"mask\">**********</div>\n"
             "<div class=\"password\" style=\"display:none\">%1</div>\n</td>\n")
      .arg(escaped(password));
}

QString KCHTMLWriter::checkBoxCell() {
  return QStringLiteral("<td><input type=\"checkbox\" class=\"check\" /></td>\n");
}

QString KCHTMLWriter::tableRow(qsizetype index, const QString& cells, bool withId) {
  const QString rowClass = QString::fromLatin1(index % 2 == 0 ? kKCHTMLClassEvenRow : kKCHTMLClassOddRow);
  const QString open = withId ? QStringLiteral("<tr class=\"%1\" id=\"row%2\">\n").arg(rowClass).arg(index)
                              : QStringLiteral("<tr class=\"%1\">\n").arg(rowClass);
  return open + cells + QStringLiteral("</tr>\n");
}

std::optional<QString> KCHTMLWriter::readResource(const QString& name, const QString& type) {
  const QString path =
      Bundle::mainBundle().pathForResource(name, type, QString::fromLatin1(kKCHTMLResourceFolder));
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    KC_LOG("", "The file \"%s.%s\" couldn't be opened in %s/%s.", qUtf8Printable(name), qUtf8Printable(type),
           qUtf8Printable(Bundle::mainBundle().resourcePath()), kKCHTMLResourceFolder);
    return std::nullopt;
  }
  return QString::fromUtf8(file.readAll());
}

}  // namespace kc
