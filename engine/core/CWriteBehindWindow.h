// The writes of a file open for writing that are answered before the storage server confirms
// them, so that the caller's next chunk is checked while the earlier ones are still on their
// way. Up to kMaxWrites accepted writes wait for their confirmation; a caller whose write finds
// them all taken is answered once the oldest is confirmed. Each accepted write owns a copy of
// its bytes, so a file being written holds at most kMaxWrites + 1 blocks here, plus the packet
// of the one on the wire.
//
// A write that fails for good has nobody left to answer: its error sticks to the file. Every
// later write is refused with it, the callers waiting for room are answered with it, and so is
// the file's close (see CPlxFileDataManager::FileClose).
//
// The writes themselves go out in their order as any other request, one at a time on each of
// the file's connections to the storage server: a write reply does not say which write it
// answers.
//
// Threads: not thread-safe; the data-socket handler uses it under its lock only.
#pragma once

#include <deque>
#include <vector>

class CWriteBehindWindow {
 public:
  static constexpr unsigned int kMaxWrites = 8;

  // A write of this call joins the window; true when its caller is to be answered now, false
  // when it waits for room.
  bool Accept(unsigned int callId);
  // The oldest write was confirmed: the call to answer now that there is room, 0 for none.
  unsigned int Confirmed();
  // A write failed for good (or was dropped after an earlier failure): the first error sticks;
  // the calls waiting for room, to be answered with it.
  std::vector<unsigned int> Failed(int error);

  // Writes accepted and neither confirmed nor failed.
  unsigned int Unconfirmed() const { return m_unconfirmed; }
  // The sticky error, 0 for none; a caller told of it leaves it reported.
  int Error() const { return m_error; }
  void MarkReported() { m_reported = true; }
  bool Reported() const { return m_reported; }

 private:
  unsigned int m_unconfirmed = 0;
  std::deque<unsigned int> m_waitingForRoom;
  int m_error = 0;
  bool m_reported = false;
};
