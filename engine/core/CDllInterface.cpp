#include "CDllInterface.h"

#include <string>
#include <utility>
#include <vector>

#include "CCmdSocket.h"
#include "CLocalListenSocket.h"
#include "CSysLog.h"
#include "CUtility.h"
#include "EngineStop.h"

namespace {

constexpr int kDebug = CSysLog::LOG_DEBUG;

void StopEngineOf(std::unique_ptr<CCmdSocket> cmdSocket) {
  std::vector<std::unique_ptr<CCmdSocket>> cmdSockets;
  cmdSockets.push_back(std::move(cmdSocket));
  StopEngine(std::move(cmdSockets));
}

}  // namespace

CDllInterface* g_pDllInterface = nullptr;

CDllInterface::CDllInterface() = default;

CDllInterface::~CDllInterface() {
  // The parts stay unreleased on purpose: stopping them is EngineStop's work, and the loader's
  // unload runs too late for threads to be joined safely.
  (void)m_cmdSocket.release();
  (void)m_listener.release();
}

int CDllInterface::EngineStart() {
  // Running already: change nothing, not even the log, which the engine's threads write to.
  if (m_cmdSocket) return 0;

  const std::string path = CUtility::GetEngineLogDirectory() + "/_ENGINE_ANALYSIS.0";
  CSysLog* log = CSysLog::Instance();
  if (!log->Init(CSysLog::LOG_INFO, 2, path.c_str(), 1)) return kErrLog;
  log->SetLogBackupMode(CSysLog::BACKUP_SIZE, 0, 10);
  WriteEncodedLog("VentrixEngine Start..");

  auto listener = std::make_unique<CLocalListenSocket>();
  int ret = listener->Create(kCommandPort);
  if (ret < 0) {
    log->SysLog(kDebug, "Create Local listen socket fail (ret=%d)", ret);
    return kErrListenerCreate;
  }
  log->SysLog(kDebug, "Create Local listen socket success!!(socket=%d)", listener->GetSocket());
  ret = listener->Listen(kListenBacklog);
  if (ret < 0) {
    log->SysLog(kDebug, "Listen Local listen socket fail(ret=%d)", ret);
    return kErrListen;
  }
  log->SysLog(kDebug, "Listen Local listen socket success!!");

  auto cmdSocket = std::make_unique<CCmdSocket>();
  if (cmdSocket->CreateRecvThread(listener.get()) < 0) {
    StopEngineOf(std::move(cmdSocket));
    return kErrReceiveThread;
  }
  if (listener->Accept(cmdSocket.get()) < 0) {
    StopEngineOf(std::move(cmdSocket));
    return kErrAcceptThread;
  }
  m_listener = std::move(listener);
  m_cmdSocket = std::move(cmdSocket);
  // Only a running engine has the log's flushing thread: a failed start leaves no thread behind.
  log->SetFlushDelay(CSysLog::kLibraryFlushDelay);
  return 0;
}

int CDllInterface::EngineStop() {
  WriteEncodedLog("VentrixEngine Stop..");
  // No connection may reach the command server once its release begins.
  if (m_listener) m_listener->StopAccepting();
  StopEngineOf(std::move(m_cmdSocket));
  m_listener.reset();
  CSysLog::Instance()->SetFlushDelay(std::chrono::milliseconds(0));
  return 0;
}
