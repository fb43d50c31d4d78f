/*
 * Fills the Storage factory's map, where registering a type again replaces its entry rather than
 * adding one.
 */
#include "StandardBackends.h"

#include "MorvaneStorage.h"
#include "OrvantaStorage.h"
#include "Storage.h"

namespace kc::StandardBackends {

void registerStandardBackends() {
  Storage::registerBackend(1, OrvantaStorage::backend());
  Storage::registerBackend(2, MorvaneStorage::backend());
}

}  // namespace kc::StandardBackends
