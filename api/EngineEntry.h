// The transfer engine's entry points, exported by libVentrixEngine with C linkage.
#pragma once

extern "C" {
// 0 started (or already running); -1 to -5 when a part of the engine could not be brought up.
int EngineStart();
// Always 0.
int EngineStop();
}
