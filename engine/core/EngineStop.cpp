/*
 * Shuts the engine down in one pass over all command servers, finishing each stage for every
 * server before the next stage begins.
 */
#include "EngineStop.h"

#include "CCDSServiceSocket.h"
#include "CCmdSocket.h"
#include "CDRDServiceSocket.h"
#include "CIoManager.h"
#include "CResourceManager.h"
#include "CStatMonitor.h"
#include "CSysLog.h"
#include "CUFRServiceSocket.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

void StopEngine(std::vector<std::unique_ptr<CCmdSocket>> cmdSockets) {
  // The loops below dereference every entry, so nulls go first; with no server left, the
  // process-wide services stay untouched.
  std::erase(cmdSockets, nullptr);
  if (cmdSockets.empty()) return;
  for (const auto& cmdSocket : cmdSockets) cmdSocket->StopServing();
  CStatMonitor::Instance()->stop();

  CIoManager::StopService();
  CUFRServiceSocket* ufr = CUFRServiceSocket::Instance();
  // The service socket outlives this call's use of the servers, so its pointer to them is cleared
  // before they are freed.
  ufr->ResetCmdSocketPointer();
  ufr->Stop();
  for (const auto& cmdSocket : cmdSockets) cmdSocket->StopMetadataClient();
  CCDSServiceSocket::Instance()->Stop();
  CDRDServiceSocket::Instance()->Stop();
  CStatMonitor::Instance()->join();

  for (const auto& cmdSocket : cmdSockets) cmdSocket->ReleaseParts();
  CIoManager::ResetManager();
  CSysLog::Instance()->SysLog(kDebug, "IO Manager Reset..");
  CResourceManager::ResetManager();
  CSysLog::Instance()->SysLog(kDebug, "Resource Manager Reset..");
  CStatMonitor::ResetInstance();
  CSysLog::Instance()->SysLog(kDebug, "service stop..");
  CUFRServiceSocket::ResetInstance();
  CCDSServiceSocket::ResetInstance();
  CDRDServiceSocket::ResetInstance();
  // The vector was passed by value and owns the servers, so this destroys them, after the last
  // service reset.
  cmdSockets.clear();
}
