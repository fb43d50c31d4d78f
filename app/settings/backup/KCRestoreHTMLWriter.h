// The restore summary page of a backup run: display.html in the run folder, listing under each
// setting type's title the item folders the run saved. Its JSON object is the run's route object
// (setting type key -> array of item folder names); its basePath the run folder.
//
// Types are listed in ascending order of their numbers, a type with no items still gets its
// heading; a key that names no setting type is listed last under the key itself. Folder names
// are escaped. Like the item pages it shows the run's date and this computer's name.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include <QStringList>

#include "backup/KCHTMLWriter.h"
#include "core/KCSettingType.h"

namespace kc {

class KCRestoreHTMLWriter : public KCHTMLWriter {
 protected:
  bool buildHTML() override;

 private:
  // "<dt>" with the type's heading, then one "<dd>" per name.
  static QString bodyWithHeading(const QString& heading, const QVariantList& names);
};

}  // namespace kc
