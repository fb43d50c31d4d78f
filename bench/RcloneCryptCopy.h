// The same-sitting comparison with rclone, run by hand: `rclone serve webdav` on a loopback port
// the kernel picks, over a folder of its own; a crypt remote over it, made with `rclone config
// create` in a config file of its own; and `rclone copy --transfers 1 --checkers 1` of one file up
// through the crypt remote and back down. Each time is one rclone process's wall time, its start
// included.
//
// Thread safety: single-threaded callers; RCLONE_CONFIG is set in this process's environment.
#pragma once

#include <string>

#include "TransferBenchSupport.h"

namespace kc_bench {

// The rclone program found on PATH; empty when rclone is not installed.
std::string FindRclone();

// Copies `file` up through the crypt remote and back down into `folder` (which must exist and be
// empty) and returns both wall times; `downloaded` becomes the path of the copy that came back.
// Any failure ends the process.
Timings MeasureRcloneCrypt(const std::string& rclone, const std::string& file, const std::string& folder,
                           std::string& downloaded);

}  // namespace kc_bench
