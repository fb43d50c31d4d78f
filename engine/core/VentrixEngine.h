// The entry points of libVentrixEngine, with C linkage.
#pragma once

#define VENTRIX_ENGINE_EXPORT __attribute__((visibility("default")))

extern "C" {
// 0 started (or already running); -1 log not opened, -2 listener not created or bound, -3 listen
// failed, -4 receive thread not started, -5 accept thread not started.
VENTRIX_ENGINE_EXPORT int EngineStart();
// Always 0.
VENTRIX_ENGINE_EXPORT int EngineStop();
// For tests only: the period of the session refresh that sessions negotiated from now on send to
// the metadata server (60000 ms unless set), so that a test of a refused refresh need not wait a
// minute. The product never calls it.
VENTRIX_ENGINE_EXPORT void EngineSetRefreshPeriodForTesting(int milliseconds);
// For tests only: the time-out of block requests to storage servers and peers sent from now on
// (5 s unless set), so that a test that out-waits a silent storage server need not wait as long.
// The product never calls it.
VENTRIX_ENGINE_EXPORT void EngineSetBlockTimeoutForTesting(int seconds);
// For tests only: the pause between the 99 looks of a listing at a folder still loading (100 ms
// unless set), so that a test of a listing that times out twice need not wait twice 9.9 s. The
// product never calls it.
VENTRIX_ENGINE_EXPORT void EngineSetListingWaitStepForTesting(int milliseconds);
// For tests only: how many cloud files the engine holds open, so that a test can see that a
// transfer left none behind. The product never calls it.
VENTRIX_ENGINE_EXPORT int EngineOpenFileCountForTesting();
}
