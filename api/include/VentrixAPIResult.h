// The result of the client API library that its callers act on by number: the one definition of
// it, for the library itself and for the application, which may include this header without
// linking the library.
//
// Thread safety: constants only.
#pragma once

namespace ventrix_api {

// The engine's command port (127.0.0.1:30101) is held by another user's program: nothing was
// sent to it, and the engine cannot listen there.
constexpr int kPortOfAnotherUser = -953;

}  // namespace ventrix_api
