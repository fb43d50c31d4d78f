// CRC-32 (the reflected polynomial 0xEDB88320 of CUtility::GetCRCValue) computed 64 bytes a step
// with the processor's carry-less multiply: the register is folded over the data four 16-byte
// lanes at a time, then reduced to 32 bits. Used for the bulk of long buffers; the table path
// takes the rest.
//
// Thread safety: stateless.
#pragma once

#include <cstddef>

namespace Crc32Fold {

// Whether this processor has the instructions (carry-less multiply and SSE4.1).
bool Available();

// The raw CRC register after `data`, from the raw register `seed`, as the table path would
// compute it. Only when Available(), with length at least 64 and a multiple of 16.
unsigned int Update(unsigned int seed, const unsigned char* data, std::size_t length);

}  // namespace Crc32Fold
