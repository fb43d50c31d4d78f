// Small pieces shared by the transfer clients.
#include <cstring>

#include "kcsmv_internal.h"

namespace kcsmv {

bool copyText(const char* text, char** copy) {
  *copy = text ? strdup(text) : nullptr;
  return !text || *copy;
}

// A step that overshoots the total still ends the transfer instead of wrapping remaining around.
void fillProgress(kcsmv_progress_t* progress, uint64_t done, uint64_t total) {
  progress->done = done;
  progress->remaining = done < total ? total - done : 0;
  progress->finished = done >= total;
}

}  // namespace kcsmv
