/*
 * Joins the library's C entry points to one engine object that is created when the library is
 * loaded and deleted when it is unloaded. Start and stop go through that object; the test hooks
 * call static members of other classes, so they work without it.
 */
#include "VentrixEngine.h"

#include "CCmdSocket.h"
#include "CDataSockHandler.h"
#include "CDatabaseManager.h"
#include "CDllInterface.h"
#include "CFileManager.h"

namespace {

// The library's load and unload: the engine object exists while the library is loaded.
__attribute__((constructor)) void OnLoad() {
  if (!g_pDllInterface) g_pDllInterface = new CDllInterface();
}

__attribute__((destructor)) void OnUnload() {
  delete g_pDllInterface;
  // Null makes a later EngineStart or EngineStop return its fallback value instead of using the
  // deleted object.
  g_pDllInterface = nullptr;
}

}  // namespace

extern "C" int EngineStart() { return g_pDllInterface ? g_pDllInterface->EngineStart() : -1; }

extern "C" int EngineStop() { return g_pDllInterface ? g_pDllInterface->EngineStop() : 0; }

extern "C" void EngineSetRefreshPeriodForTesting(int milliseconds) {
  CCmdSocket::SetRefreshPeriod(std::chrono::milliseconds(milliseconds));
}

extern "C" void EngineSetBlockTimeoutForTesting(int seconds) {
  CDataSockHandler::SetRequestTimeout(std::chrono::seconds(seconds));
}

extern "C" void EngineSetListingWaitStepForTesting(int milliseconds) {
  CDatabaseManager::SetLoadingWaitStep(std::chrono::milliseconds(milliseconds));
}

extern "C" int EngineOpenFileCountForTesting() { return static_cast<int>(CFileManager::OpenFileCount()); }
