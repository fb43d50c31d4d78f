// The next block of a file read in sequence, asked of the storage server while the caller still
// looks at the block before it, so that the caller's next read finds it in memory. One block is
// on the wire at most and one is held; both live in buffers of their own. The read that brings
// a block answers nobody and is never retried: a failed one is simply dropped. The buffers are
// allocated with the first read-ahead, so a file never read in sequence costs none.
//
// Threads: not thread-safe; the data-socket handler uses it under its lock only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "RequestBlock.h"

class CReadAheadBlock {
 public:
  // A read piece served to a caller: the block after it is the one to read ahead, when the file
  // goes on after the piece's block; otherwise none is.
  void NoteServed(const REQUEST_BLOCK& piece, bool fileGoesOn);
  // The file holds no bytes from this block on: no block there is read ahead.
  void NoteEnd(unsigned long long block);
  // The file may have grown: its end is not known any more.
  void ForgetEnd() { m_end = kNoEnd; }
  // The block to read ahead, made from the last piece served, which it forgets; null when there
  // is none, or when that block is held or on the wire already.
  std::unique_ptr<REQUEST_BLOCK> TakeNext();
  // Sent: the request's bytes go to this object's buffer.
  void Sent(REQUEST_BLOCK& request);

  bool IsOnTheWire(unsigned long long block) const { return m_onTheWire && m_wireBlock == block; }

  // The read-ahead's reply came with its bytes copied in: its block is held from now on, unless
  // it was dropped meanwhile. A block short of 64 KiB ends the file.
  void Arrived(const REQUEST_BLOCK& request, unsigned int length);
  // The read-ahead failed or left its socket.
  void Failed() { m_onTheWire = false; }
  // Forgets the held block, and the one on the wire when it comes back.
  void Drop();

  // Copies the caller's piece out of the held block, as a reply of the storage server would;
  // false when the piece's block is not held.
  bool Serve(REQUEST_BLOCK& piece, unsigned int& copied) const;

 private:
  struct Next {
    bool due = false;
    unsigned long long block = 0;
    int clientType = 0;
    std::string snack;
    std::string auth;
  };

  static constexpr unsigned long long kNoEnd = ~0ull;

  Next m_next;
  unsigned long long m_end = kNoEnd;
  bool m_onTheWire = false;
  bool m_wireDropped = false;  // the block on the wire is not to be held
  unsigned long long m_wireBlock = 0;
  std::vector<unsigned char> m_wire;
  bool m_held = false;
  unsigned long long m_heldBlock = 0;
  unsigned int m_heldLength = 0;
  std::vector<unsigned char> m_heldBytes;
};
