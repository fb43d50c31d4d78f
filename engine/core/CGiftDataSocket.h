// One connection of the peer listener: a peer that connected to the engine's listening port
// (mode 5), or a reverse connection the engine opened to a peer that asked for one (mode 6). It
// answers the peer's opens and block reads in the block protocol from the blocks the engine
// holds, through its listener; it never requests blocks of its own. Given an idle limit, it
// closes the connection when nothing moves on it either way for that long: no open or read from
// the peer (a packet it refuses, such as one with a wrong check, does not count), and none of
// this side's bytes acknowledged by it (a peer still taking a long reply, however slowly, is not
// idle). While more than kMaxQueuedBytes of replies wait to be written it reads no further
// request, so that a peer sending requests without taking the replies holds no more than that
// in memory: it is served as fast as it reads, and closed at the idle limit when it reads
// nothing.
//
// Threads: its events, the idle timer and TurnAway run on the I/O thread; ResetParentPointer may
// come from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/steady_timer.hpp>

#include "CDrdDataSocket.h"
#include "DrdPacket.h"

class CGiftManager;

// What the listener's sockets reach it through. The listener clears it before it goes away;
// a socket holds the mutex while it calls into the listener, so that the listener never goes
// away in the middle of such a call.
struct CGiftManagerLink {
  std::mutex mutex;
  CGiftManager* manager = nullptr;
};

class CGiftDataSocket : public CDrdDataSocket {
 public:
  // The bitmap record counts its bytes in 16 bits: blocks past the first 524,280 are not told.
  static constexpr unsigned int kMaxBitmapBytes = 65535;
  // Replies waiting to be written beyond which no further request is read: a few whole reads'
  // worth, so that a peer asking ahead is kept busy.
  static constexpr std::size_t kMaxQueuedBytes = 256 * 1024;

  // reverseKey: the key a reverse connection (mode 6) sends once connected. idleLimit: how long
  // the connection may go without traffic either way, from the connect on; zero for no limit.
  CGiftDataSocket(std::shared_ptr<CGiftManagerLink> link, unsigned int socketId, unsigned int mode,
                  unsigned int reverseKey = 0, std::chrono::milliseconds idleLimit = {});

  // An accepted socket the listener does not keep: it closes as soon as it is connected, unserved.
  void TurnAway() { m_turnedAway = true; }

  void OnConnect(const boost::system::error_code& error) override;
  void OnClose() override;
  void OnReceiveBody() override;
  // Writes the next queued record.
  void OnSend(const boost::system::error_code& error) override;

  // A listener socket serves blocks; it requests none.
  bool ReadBlock(REQUEST_BLOCK*) override { return false; }
  bool WriteBlock(REQUEST_BLOCK*) override { return false; }
  // Handles the packet just received; false for a header whose check does not match.
  bool ProcessCommand() override;
  // Never ready: the handler of a file must not pick a listener socket.
  bool InitComplete() override { return m_ready; }
  bool IsBlockExist(long long) override { return true; }
  void ResetParentPointer() override;

  // The read reply: the result, then the n data bytes.
  bool ReadBlockResp(int result, const unsigned char* data, unsigned int n);
  // The open reply with a fresh id.
  bool FileTransResp(int result);
  // The bitmap of the connection's file; a count of 0 when it has no blocks.
  bool ReportMyBitMap();
  // The opening record of a reverse connection, carrying its key.
  bool ReverseConn(unsigned int key);

  // The storage file number the connection serves.
  unsigned long long GetFileNo() const { return m_fileNo; }

 private:
  template <typename Action>
  void WithManager(Action&& action);
  // Closes once the records queued so far are written, so that the peer receives them.
  void CloseWhenSent();

  // (Re)starts the idle wait, noting how much the peer has acknowledged so far.
  void ArmIdleTimer();
  // At the end of the wait: closes the connection unless the peer took more of this side's bytes
  // meanwhile, which starts a new wait.
  void OnIdleTimer();

  // Reads the next request unless the replies waiting to be written are over the bound; reading
  // then resumes from OnSend once they are under it again.
  void ReceiveNextRequest();

  void ProcessReverseAnswer();
  void ProcessRead();
  void ProcessOpen();

  std::mutex m_linkMutex;
  std::shared_ptr<CGiftManagerLink> m_link;
  const unsigned int m_reverseKey;
  const std::chrono::milliseconds m_idleLimit;
  boost::asio::steady_timer m_idleTimer;  // used on the I/O thread only
  std::optional<uint64_t> m_ackedAtArm;   // used on the I/O thread only
  bool m_receivePaused = false;           // used on the I/O thread only

  std::vector<unsigned char> m_blockBuffer = std::vector<unsigned char>(kBlockSize);

  std::atomic<bool> m_ready{false};
  std::atomic<unsigned long long> m_fileNo{0};
  std::atomic<bool> m_closeWhenSent{false};
  std::atomic<bool> m_turnedAway{false};
};
