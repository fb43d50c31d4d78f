// The engine behind the library's two entry points: brings up the log, the command-channel
// listener and the command server, and takes them down again: it owns the engine's stop order,
// the command server's steps and the process-wide services (I/O and resource managers,
// statistics, the three service sockets) between them.
//
// Threads: EngineStart and EngineStop run on the caller's thread and are not safe against each
// other; the client API library serialises them.
#pragma once

#include <memory>

class CCmdSocket;
class CLocalListenSocket;

class CDllInterface {
 public:
  static constexpr int kCommandPort = 30101;
  static constexpr int kListenBacklog = 100;

  // Result codes of EngineStart.
  static constexpr int kErrLog = -1;
  static constexpr int kErrListenerCreate = -2;
  static constexpr int kErrListen = -3;
  static constexpr int kErrReceiveThread = -4;
  static constexpr int kErrAcceptThread = -5;

  CDllInterface();
  // Does not stop the engine: the client API library calls EngineStop first.
  virtual ~CDllInterface();
  CDllInterface(const CDllInterface&) = delete;
  CDllInterface& operator=(const CDllInterface&) = delete;

  // 0 when started or already running. A start that fails part-way releases what it made, so
  // the engine is either wholly up or not at all.
  int EngineStart();
  // Always 0.
  int EngineStop();

  // The command server while running, else null.
  CCmdSocket* GetCmdSocket() const { return m_cmdSocket.get(); }

 private:
  std::unique_ptr<CCmdSocket> m_cmdSocket;
  std::unique_ptr<CLocalListenSocket> m_listener;
};

// The library's one instance, made when the library is loaded and deleted when it is unloaded.
extern CDllInterface* g_pDllInterface;
