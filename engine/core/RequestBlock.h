// One queued piece of a file read or write: a read is cut into one piece per 64 KiB block it
// touches, a write travels whole. The data-socket handler owns the pieces; a data socket reads
// the one it serves and, for a read, copies the block's bytes into the caller's buffer.
#pragma once

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "DrdPacket.h"

struct REQUEST_BLOCK {
  static constexpr unsigned int kMessageWrite = 1;
  static constexpr unsigned int kMessageRead = 2;

  std::chrono::steady_clock::time_point requestTime{};  // of the last dispatch
  int timeout = 0;                                      // seconds; 0 until dispatched
  unsigned int linkId = 0;                              // groups the pieces of one read
  unsigned int callId = 0;                              // the API call the piece belongs to
  int clientType = 0;                                   // the block source type of the call
  unsigned int messageType = 0;
  unsigned int retryCount = 0;
  long long offset = 0;                 // file offset of the whole API request
  unsigned int size = 0;                // bytes of the whole API request; a read's bytes delivered
  unsigned char* buffer = nullptr;      // a read's destination, a write's data
  unsigned long long blockNumber = 0;   // the block this read piece reads
  unsigned long long bufferOffset = 0;  // where this piece starts in the buffer
  unsigned int copyLength = 0;          // bytes of this piece
  int extraBlocks = 0;                  // blocks the whole read touches beyond its first
  unsigned long long pieceIndex = 0;    // not 0: the piece starts at the start of its block
  bool readAhead = false;               // a read of the next blocks that answers nobody
  unsigned int aheadBlocks = 0;         // a read-ahead: the blocks from blockNumber on it asks for
  std::string snack;                    // the login token text of the call
  std::string auth;                     // the call's signature
  std::string juice;                    // writes: the file's juice text
  std::string blockSignature;           // writes: the storage server's signature, when made already
  bool behind = false;                  // a write answered before its confirmation (see CWriteBehindWindow)
  std::vector<unsigned char> data;      // such a write's own copy of its bytes, where buffer points

  bool IsLastPiece() const { return pieceIndex != 0 || extraBlocks == 0; }

  // Where this piece starts in its block: at the read's offset for the first piece, at the
  // block's start for the next.
  unsigned int StartInBlock() const {
    return pieceIndex ? 0 : static_cast<unsigned int>(static_cast<unsigned long long>(offset) % kBlockSize);
  }

  // Copies this read piece out of its block, length bytes long, into the caller's buffer; the
  // bytes copied. A block that ends before the piece does holds the end of the file: the piece
  // ends there, and the read's size is lowered to the bytes up to that point.
  unsigned int CopyFromBlock(const unsigned char* block, unsigned int length) {
    const unsigned int start = StartInBlock();
    const unsigned int held = length > start ? length - start : 0;
    unsigned int copied = copyLength;
    if (held < copyLength) {
      copied = held;
      size = static_cast<unsigned int>(bufferOffset + held);
    }
    if (copied > 0 && buffer) std::memcpy(buffer + bufferOffset, block + start, copied);
    return copied;
  }
};
