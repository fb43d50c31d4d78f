// One call in flight: its request packet and the buffer its reply is copied into. Owned by the
// calling thread; the pending map only points at it.
#pragma once

#include <cstdint>

namespace ventrix_api {

struct CMD {
  uint32_t command = 0;        // the request code
  uint32_t request_size = 0;   // 16 + the request's attrlen
  uint32_t response_size = 0;  // the response buffer's size; the reply's size once it arrived
  int32_t result = 0;          // 0, or the request engine's own failure code
  unsigned char* request = nullptr;
  unsigned char* response = nullptr;  // the whole reply packet, header included
  bool answered = false;              // the reply has been copied into response
};

}  // namespace ventrix_api
