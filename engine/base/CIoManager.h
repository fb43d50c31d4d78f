// The process-wide owner of the engine's asynchronous I/O service and of the one thread that runs
// it. Every asynchronous socket and acceptor of the engine completes its operations on that thread.
//
// Lifecycle: created (and its thread started) by the first GetInstance(); StopService() makes the
// run loop return, dropping handlers not yet run; ResetManager() then waits for the thread and
// destroys the manager, so that a later GetInstance() builds a fresh one. ResetManager() without
// a prior stop waits for ever. Sockets must be destroyed before ResetManager().
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "IO_SERVICE_EX.h"

class CIoManager {
 public:
  static CIoManager* GetInstance();
  // Stop() on the instance, if there is one.
  static void StopService();
  // Waits for the I/O thread, then destroys the instance.
  static void ResetManager();

  CIoManager(const CIoManager&) = delete;
  CIoManager& operator=(const CIoManager&) = delete;

  // Starts the I/O thread when not running.
  void Run();
  // Makes the run loop return; handlers not yet run are dropped.
  void Stop();
  void WaitForThread();
  // Counts one more user of the service and returns it; the user calls release() when done.
  IO_SERVICE_EX* GetIoServiceEx();

 private:
  CIoManager();
  ~CIoManager();
  void RunLoop();

  std::atomic<bool> m_running{false};
  IO_SERVICE_EX m_service;
  std::mutex m_threadsMutex;
  std::vector<std::thread> m_threads;

  static CIoManager* s_instance;
  static std::mutex s_instanceMutex;
};
