/*
 * Runs one shared I/O service on a background thread and steers that thread through start, stop
 * and join. s_instanceMutex guards the instance pointer and m_threadsMutex the thread list, while
 * m_running lets Run() and Stop() act only when the state really changes. Stopping merely signals
 * the loop; the join is a separate step that must follow it.
 */
#include "CIoManager.h"

#include <chrono>
#include <exception>

#include "CSysLog.h"

CIoManager* CIoManager::s_instance = nullptr;
std::mutex CIoManager::s_instanceMutex;

namespace {
// Gives handlers that were running when the thread ended time to unwind before the service they
// belong to is destroyed.
constexpr std::chrono::milliseconds kResetPause{500};
}  // namespace

CIoManager* CIoManager::GetInstance() {
  std::lock_guard<std::mutex> lock(s_instanceMutex);
  if (!s_instance) {
    s_instance = new CIoManager();
    s_instance->Run();
  }
  return s_instance;
}

void CIoManager::StopService() {
  std::lock_guard<std::mutex> lock(s_instanceMutex);
  if (s_instance) s_instance->Stop();
}

void CIoManager::ResetManager() {
  CIoManager* instance;
  {
    // The lock covers just the pointer read. Held through the join, it would deadlock with a
    // handler that calls GetInstance() on the I/O thread.
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    instance = s_instance;
  }
  if (!instance) return;
  instance->WaitForThread();
  std::this_thread::sleep_for(kResetPause);
  std::lock_guard<std::mutex> lock(s_instanceMutex);
  // The lock was released during the wait, so another caller may have destroyed the instance
  // meanwhile; deleting it again would be a double free.
  if (s_instance != instance) return;
  delete s_instance;
  s_instance = nullptr;
}

CIoManager::CIoManager() = default;

CIoManager::~CIoManager() { CSysLog::Instance()->SysLog(5, "CIoManager::~CIoManager.."); }

void CIoManager::Run() {
  if (m_running.exchange(true)) return;
  std::lock_guard<std::mutex> lock(m_threadsMutex);
  // A stopped service makes run() return at once, so restart() has to come before the new thread
  // enters its loop.
  m_service.get_io_service().restart();
  m_threads.emplace_back([this] { RunLoop(); });
  CSysLog::Instance()->SysLog(5, "CIoManager::Run..");
}

void CIoManager::Stop() {
  if (!m_running.exchange(false)) return;
  m_service.get_io_service().stop();
  CSysLog::Instance()->SysLog(5, "CIoManager::Stop..");
}

void CIoManager::WaitForThread() {
  CSysLog::Instance()->SysLog(5, "CIoManager::WaitForThread1..");
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    // Taking the list out lets the joins run without m_threadsMutex held.
    threads.swap(m_threads);
  }
  for (std::thread& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      // A thread cannot join itself, and destroying a std::thread that is still joinable would
      // terminate the process.
      thread.detach();
    } else if (thread.joinable()) {
      thread.join();
    }
  }
  CSysLog::Instance()->SysLog(5, "CIoManager::WaitForThread2..");
}

IO_SERVICE_EX* CIoManager::GetIoServiceEx() {
  m_service.acquire();
  return &m_service;
}

// A handler that throws must not take the engine's only I/O thread down with it.
void CIoManager::RunLoop() {
  for (;;) {
    try {
      // run() returns normally once stopped. An exception leaves it early, and the next pass
      // resumes with the handlers still queued, without a restart().
      m_service.get_io_service().run();
      return;
    } catch (const std::exception& error) {
      CSysLog::Instance()->SysLog(5, "CIoManager::Run Error : %s", error.what());
    }
  }
}
