// The two storage backends of the application, registered with the Storage factory at start:
// storage type 1 the engine's storage (OrvantaStorage), 2 the scripted HTTP storage
// (MorvaneStorage). Call once before the first Storage::storage(); calling again does no harm.
#pragma once

namespace kc::StandardBackends {

void registerStandardBackends();

}  // namespace kc::StandardBackends
