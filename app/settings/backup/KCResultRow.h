// One row of a settings run's result list: the finished item's context, the localized title of
// its setting type and its result text (the localized result title, followed by the context's
// error text when it has one).
//
// Thread safety: a plain value.
#pragma once

#include <QList>
#include <QString>

#include "backup/KCContext.h"
#include "core/KCSettingType.h"

namespace kc {

struct KCResultRow {
  KCContext context;
  QString name;
  QString result;
  KCSettingType settingType = KCSettingTypeNone;
};

using KCResultRows = QList<KCResultRow>;

}  // namespace kc
