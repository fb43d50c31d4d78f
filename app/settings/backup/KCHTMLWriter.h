// The report pages of the settings module: a page template of the bundle (resources/reports/, UTF-8)
// whose placeholders ("{$title}", "{$body}", "{$date}", ...) are filled from an item's export.json
// object, written as "display.html" in the item folder (KCDetailHTMLWriter writes one page per
// element instead). The per-type writers pick their template in the constructor and fill it in
// buildHTML(); KCHTMLWriterFactory makes the writer of a setting type.
//
// Filling happens in one pass when the page is written: every placeholder in the template (and in
// the pieces spliced into it) is replaced by the markup recorded for it, and inserted markup is
// never searched for placeholders again, so a value that happens to read "{$body}" stays text.
// Values taken from other applications' data go in HTML-escaped (quotes included, so they are safe
// inside attributes too); only the writers' own markup, the bundle's pieces and the script library
// go in as they are. A placeholder without a value stays in the page unchanged.
//
// Results: write() is true when the page was written. A missing template is logged and gives no
// page; a JSON object without the writer's payload key gives no page.
//
// Thread safety: one writer per thread; the bundle is read through its thread-safe shared object.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kc {

inline constexpr const char* kKCHTMLExtension = "html";
inline constexpr const char* kKCHTMLTemplateGeneral = "general";
inline constexpr const char* kKCHTMLTemplateTable = "table";
inline constexpr const char* kKCHTMLTemplateTree = "tree";
inline constexpr const char* kKCDisplayFileName = "display.html";
inline constexpr const char* kKCDetailFileNameFormat = "detail%d.html";
inline constexpr const char* kKCHTMLClassEvenRow = "ui-widget-content ui-datatable-even";
inline constexpr const char* kKCHTMLClassOddRow = "ui-widget-content ui-datatable-odd";
// The bundle's folder of templates, pieces and the script library.
inline constexpr const char* kKCHTMLResourceFolder = "reports";

class KCHTMLWriter {
 public:
  // templateName "general".
  KCHTMLWriter();
  virtual ~KCHTMLWriter() = default;
  KCHTMLWriter(const KCHTMLWriter&) = delete;
  KCHTMLWriter& operator=(const KCHTMLWriter&) = delete;

  // The item's export.json object (for the restore summary, the run's route object).
  const QVariant& JSONObject() const { return JSONObject_; }
  void setJSONObject(const QVariant& object) { JSONObject_ = object; }
  // The folder the page is written into.
  const QString& basePath() const { return basePath_; }
  void setBasePath(const QString& path) { basePath_ = path; }
  // The run's time stamp for "{$date}".
  const QDateTime& processDate() const { return processDate_; }
  void setProcessDate(const QDateTime& date) { processDate_ = date; }
  const QString& templateName() const { return templateName_; }
  void setTemplateName(const QString& name) { templateName_ = name; }
  // Plain text for "{$title}" (escaped when filled).
  const std::optional<QString>& title() const { return title_; }
  void setTitle(const QString& title) { title_ = title; }
  // Markup for "{$body}".
  const std::optional<QString>& body() const { return body_; }
  void setBody(const QString& body) { body_ = body; }

  // Loads the template, builds and writes display.html.
  virtual bool write();

 protected:
  // Fills "{$title}" and "{$body}" from title and body where set; true.
  virtual bool buildHTML();

  // Records the markup for every occurrence of the placeholder; a later call for the same
  // placeholder replaces the earlier markup.
  void replaceString(const QString& replacement, const QString& key);
  // Splices the bundle piece (type "html") into the page in place of the placeholder at once; its
  // own placeholders are filled like the template's. A piece that cannot be read is logged and the
  // placeholder stays.
  void replaceStringWithTemplateName(const QString& key, const QString& templateName);
  // "{$jquery}" <- the bundle's script library; left as it is when the library cannot be read.
  void setJQueryString();
  // "{$date}" <- the run's process date as "yyyy/MM/dd HH:mm".
  void setProcessDateString();
  // "{$computer}" <- this computer's name.
  void setComputerNameString();

  // Makes the named template the page and forgets every recorded value; false (logged) when it
  // cannot be read.
  bool loadTemplate(const QString& name);
  // Fills the page and writes it atomically as UTF-8 to the file in basePath.
  bool writePage(const QString& fileName) const;

  // The JSON object as a dictionary, and whether it holds the key.
  QVariantMap object() const { return JSONObject_.toMap(); }
  bool containsPayloadKey(const QString& key) const;
  // The value as text, HTML-escaped.
  static QString escaped(const QVariant& value);
  // The localized text of the string table's entry.
  static QString localizedTitle(const char* entry);
  // The table page of an array payload: "{$date}", "{$computer}", "{$jquery}" when asked for, the
  // head piece at "{$head}", the title of the string table entry at "{$title}", and at "{$body}"
  // one row per element with the cells (markup) that cellsOf makes of it. False, with nothing
  // filled, when the object lacks the payload key.
  bool buildTableHTML(const char* payloadKey, const char* headPiece, const char* titleEntry, bool withJQuery,
                      bool withRowIds, const std::function<QString(const QVariantMap& element)>& cellsOf);
  // "{$date}", "{$computer}" and "{$title}" with the string table entry's title.
  void setPageHeading(const char* titleEntry);

  // "<td>markup</td>\n".
  static QString tableCell(const QString& markup);
  // The cell that shows ten asterisks in place of the (escaped) password, which sits hidden
  // beside them, and the cell of the check box with which the page's script shows it.
  static QString maskedPasswordCell(const QVariant& password);
  static QString checkBoxCell();
  // One table row around the cells: the row class of the 0-based index (even, odd, even ...), with
  // the id "row<index>" when asked for.
  static QString tableRow(qsizetype index, const QString& cells, bool withId = false);

 private:
  static std::optional<QString> readResource(const QString& name, const QString& type);

  QString content_;
  QHash<QString, QString> replacements_;
  QVariant JSONObject_;
  QString basePath_;
  QDateTime processDate_;
  QString templateName_;
  std::optional<QString> title_;
  std::optional<QString> body_;
};

}  // namespace kc
