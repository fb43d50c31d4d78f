// What an exporter tells the one who runs it. Every method is optional: the defaults do nothing.
// Calls arrive on the thread that runs the export, in this order: didBeginExporter, at most one
// reported error (the first of the run), didEndExporter. The delegate is not owned.
#pragma once

#include <QtGlobal>

#include "Error.h"

namespace kc {

class KCExporter;

class KCExporterDelegate {
 public:
  virtual ~KCExporterDelegate() = default;
  virtual void didBeginExporter(KCExporter* exporter) { (void)exporter; }
  virtual void didEndExporter(KCExporter* exporter) { (void)exporter; }
  // exporter:reportProgress:current:total:
  virtual void exporter(KCExporter* exporter, float reportProgress, qint64 current, qint64 total) {
    (void)exporter, (void)reportProgress, (void)current, (void)total;
  }
  // exporter:reportError:
  virtual void exporter(KCExporter* exporter, const Error& reportError) { (void)exporter, (void)reportError; }
};

}  // namespace kc
