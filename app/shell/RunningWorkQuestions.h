// The questions asked before the application stops what runs for the user: the quit and the
// logout each ask first about a running folder sync, then about a running settings backup, with
// texts of their own, and cancel each run the user agreed to stop. What runs is read from the
// application's record of running work.
//
// Thread safety: main thread only (the questions are modal alerts).
#pragma once

#include "RunningWork.h"

namespace kc {

enum class RunningWorkAnswer {
  // Neither a sync nor a backup ran; nothing was asked.
  NothingAsked,
  // Every question was answered "yes" and its run cancelled.
  StopConfirmed,
  // A question was answered "no"; what ran before it was asked about stays cancelled.
  Declined,
};

// syncMessage and backupMessage are the string table's keys of the two questions
// ("confirmDialogTitle", buttons "yes" and "no").
RunningWorkAnswer askToStopRunningWork(const RunningWork& running, const char* syncMessage,
                                       const char* backupMessage);

}  // namespace kc
