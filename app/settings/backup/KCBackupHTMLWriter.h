// A general page writer with nothing of its own: the "general" template, "{$title}" and "{$body}"
// from title and body.
//
// Thread safety: as KCHTMLWriter.
#pragma once

#include "backup/KCHTMLWriter.h"

namespace kc {

class KCBackupHTMLWriter : public KCHTMLWriter {};

}  // namespace kc
