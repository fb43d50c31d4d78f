// The blocks of a file read in sequence that come after the caller's, asked of the storage
// server while the caller still looks at the blocks before them, so that the caller's next reads
// find them in memory. Up to kMaxBlocks blocks from the caller's next one on are held or on the
// wire; how far ahead grows by one with each block read in sequence, so a file read here and
// there costs no more than one block ahead.
//
// One read-ahead is on the wire at a time: a request for the blocks from its blockNumber on,
// aheadBlocks of them, which the storage server answers one reply per block, in order. As each
// reply comes, Arrived holds its block and turns the request to the next. A read-ahead answers
// nobody and is never retried: a failed one is simply dropped. The buffer is allocated with the
// first read-ahead, so a file never read in sequence costs none.
//
// Threads: not thread-safe; the data-socket handler uses it under its lock only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "RequestBlock.h"

class CReadAheadWindow {
 public:
  static constexpr unsigned int kMaxBlocks = 8;

  // A read piece served to a caller: the block after it is where the window starts, when the
  // file goes on after the piece's block; otherwise nothing is read ahead.
  void NoteServed(const REQUEST_BLOCK& piece, bool fileGoesOn);
  // The file holds no bytes from this block on: no block there is read ahead.
  void NoteEnd(unsigned long long block);
  // The file may have grown: its end is not known any more.
  void ForgetEnd() { m_end = kNoEnd; }
  // The read-ahead to send: the blocks the window lacks after the last piece served, which it
  // forgets unless a read-ahead is on the wire; null when the window lacks none, or while a
  // read-ahead is on the wire.
  std::unique_ptr<REQUEST_BLOCK> TakeNext();
  // Sent: the request's replies go to this object's buffer.
  void Sent(REQUEST_BLOCK& request);

  bool IsOnTheWire(unsigned long long block) const {
    return !m_wireDropped && block >= m_heldEnd && block < m_wireEnd;
  }

  // One reply of the read-ahead came with its bytes copied in: its block is held from now on,
  // unless it was dropped meanwhile. A block short of 64 KiB ends the file. True when more
  // replies are due: the request then stands for the next block.
  bool Arrived(REQUEST_BLOCK& request, unsigned int length);
  // The read-ahead on the wire is over: it failed or left its socket, or its last reply came.
  void EndWire();
  // Forgets the held blocks, and those on the wire when they come back.
  void Drop();

  // Copies the caller's piece out of a held block, as a reply of the storage server would; false
  // when the piece's block is not held.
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
  // Blocks served in sequence so far, the last of them m_lastServed.
  unsigned int m_run = 0;
  unsigned long long m_lastServed = 0;
  // [m_first, m_heldEnd) are held, [m_heldEnd, m_wireEnd) on the wire, in the order they come.
  unsigned long long m_first = 0;
  unsigned long long m_heldEnd = 0;
  unsigned long long m_wireEnd = 0;
  bool m_wireDropped = false;  // the blocks on the wire are not to be held
  std::array<unsigned int, kMaxBlocks> m_lengths{};
  std::vector<unsigned char> m_bytes;  // block b's bytes from (b % kMaxBlocks) * 64 KiB on
};
