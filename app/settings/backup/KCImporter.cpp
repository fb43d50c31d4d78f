/*
 * Runs one import in fixed steps: read and parse export.json, check its version if that is forced,
 * then let the subclass apply its part. The steps run inside the worker's perform(), so a step can
 * end the run by returning false or by throwing a KCException after reporting the error. A
 * subclass overrides loadJSONObject() and gets its data through payloadForKey(), which is also
 * where a stop takes effect. The outcome is written into the context from the reason or note
 * gathered on the way.
 */
#include "backup/KCImporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include "AppLog.h"
#include "Dispatch.h"
#include "adapters/KCDictionaryExtensions.h"
#include "adapters/KCException.h"
#include "adapters/KCObjectExtensions.h"
#include "backup/KCExporter.h"
#include "core/KCError.h"
#include "core/KCManager.h"

namespace kc {
namespace {

Error kcError(int code) { return KCExtensions::errorWithKCErrorCode(code); }

// export.json is read whole into memory. Far above what an export writes (tens of thousands of
// bookmarks or people).
constexpr quint64 kMaxExportFileBytes = 64 << 20;

}  // namespace

KCImporter::KCImporter() : run_(std::make_shared<KCRun>()) {}

std::optional<Error> KCImporter::import() {
  // One object can import repeatedly, so the last run's error, reason, note and document are
  // dropped before the new run starts.
  forgetError();
  failureReason_.clear();
  resultNote_.clear();
  JSONObject_ = QVariant();
  return perform([this] { return applyItem(); });
}

bool KCImporter::applyItem() {
  if (!loadJSONFile()) return false;
  handleVersionMismatch();
  if (loadJSONObject()) return true;
  // This also runs when the subclass has already reported why it returned false. Only the first
  // error of a run counts, so this one matters when the subclass gave none.
  handleReportError(kcError(KCErrorInternal));
  return false;
}

void KCImporter::recordOutcome(bool succeeded) {
  if (succeeded) {
    context_.succeed();
    context_.setError(resultNote_);
  } else {
    context_.fail();
    context_.setError(QString::fromUtf8(kKCImporterErrorText) + failureReason_);
  }
}

void KCImporter::start() {
  Dispatch::async([this] { import(); });
}

void KCImporter::stop() { run_->abort(); }

bool KCImporter::validateVersion() { return true; }

QList<KCImporterFile> KCImporter::itemFiles() const {
  return {{QString::fromLatin1(kKCExportFileName), kMaxExportFileBytes}};
}

bool KCImporter::loadJSONObject() { return false; }

std::optional<QVariant> KCImporter::payloadForKey(const QString& key) {
  handleAbort();
  // A top-level array, or a document that was never loaded, fails here too, because neither is a
  // QVariantMap.
  if (JSONObject_.typeId() != QMetaType::QVariantMap)
    throw KCException("NSInvalidArgumentException",
                      QStringLiteral("%1 holds no JSON object").arg(kKCExportFileName));
  const QVariantMap object = JSONObject_.toMap();
  if (!KCExtensions::containsKey(object, key)) {
    handleReportError(kcError(KCErrorFormat));
    return std::nullopt;
  }
  return object.value(key);
}

void KCImporter::reportReason(const Error& error) {
  handleReportError(error);
  // error() holds the run's first error, so equality means this report was the one kept. A later,
  // different error leaves the reason as it was.
  if (this->error() == error) failureReason_ = error.description;
}

void KCImporter::handleAbort() {
  if (!run_->aborted()) return;
  const Error error = kcError(KCErrorAborted);
  handleReportError(error);
  throw KCException("KCImporterAbort", error.description);
}

void KCImporter::handleVersionMismatch() {
  if (!forceValidation_ || validateVersion()) return;
  const Error error = kcError(KCErrorVersionMismatch);
  handleReportError(error);
  throw KCException("KCImporterVersionMismatch", error.description);
}

bool KCImporter::loadJSONFile() {
  if (basePath_.isEmpty()) {
    handleReportError(kcError(KCErrorInvalidParameter));
    return false;
  }
  QFile file(QDir(basePath_).filePath(kKCExportFileName));
  // Checked before opening so that a missing file gives error 2, while one that exists but cannot
  // be opened gives 5.
  if (!QFileInfo::exists(file.fileName())) {
    handleReportError(kcError(KCErrorFileNotFound));
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    KC_LOG("", "Failed:read[%s, path=%s]", qUtf8Printable(file.errorString()),
           qUtf8Printable(file.fileName()));
    handleReportError(kcError(KCErrorInternal));
    return false;
  }
  Result<QVariant> parsed = KCManager::JSONObjectWithData(file.readAll());
  if (!parsed) {
    JSONObject_ = QVariant();
    handleReportError(*parsed.error());
    return false;
  }
  JSONObject_ = std::move(parsed).value();
  return true;
}

void KCImporter::deliverDidBegin() {
  if (delegate_) delegate_->didBeginImporter(this);
}

void KCImporter::deliverDidEnd() {
  if (delegate_) delegate_->didEndImporter(this);
}

void KCImporter::deliverError(const Error& error) {
  if (delegate_) delegate_->importer(this, error);
}

}  // namespace kc
