// The result codes of the engine and the client API library: what a call, a reply's `ret` or a
// socket's error holds when something failed. 0 is success; every failure is negative. A code has
// one name here; other headers use these names instead of declaring their own or writing the number.
// The fake service declares its own copies on purpose (its codecs are written apart from ours).
//
// Thread safety: constants only.
#pragma once

namespace EngineResult {

// ---- the block and file layers ----
constexpr int kProtocol = -1;         // a reply or block that does not fit, a refusal without a listed code
constexpr int kFileNotAtPeer = -11;   // a peer does not hold the file
constexpr int kBlockNotAtPeer = -12;  // a peer does not hold the block: retried elsewhere, uncounted
constexpr int kNodeRequestFailed = -21;   // the node directory could not be asked
constexpr int kReverseRefused = -22;      // a reverse connection with an id nobody asked for
constexpr int kInvalidSocket = -903;      // no data socket with that id
constexpr int kUnknownType = -905;        // a packet type, or a storage type, the engine does not serve
constexpr int kHeaderCheck = -906;        // a node packet's header check does not match
constexpr int kWrongVersion = -907;       // a node packet of another header version
constexpr int kInvalidFile = -908;        // no open file with that number
constexpr int kCheckMismatch = -909;      // a block packet's check or CRC does not match
constexpr int kLinkDown = -910;           // the link could not be made, or dropped before the answer
constexpr int kBitmapInvalid = -911;      // a block bitmap that does not fit the file
constexpr int kOpenFailed = -912;         // the file could not be opened at its storage
constexpr int kCloseFailed = -913;        // the file could not be closed at its storage
constexpr int kNodeRefused = -914;        // a storage node refused the request
constexpr int kNoReply = -916;            // not sent, or not answered, within its time limit
constexpr int kSignatureMismatch = -924;  // the caller's signature does not match the call
constexpr int kSnackDecode = -926;        // a login token that does not decode
constexpr int kOpenConflict = -929;       // the file is open in the other mode
constexpr int kNotWriteMode = -933;       // a write to a file opened for reading

// The storage server's refusals of a block open for the token or the signature (-924 to -927).
constexpr bool IsTokenRefusal(int code) { return code <= -924 && code >= -927; }

// ---- the command channel ----
constexpr int kRefreshRefused = -100;      // also: a command code outside the table (not answered)
constexpr int kOtherTicket = -101;         // a logout with another session's ticket
constexpr int kBadArgument = -902;         // a file call's argument out of range
constexpr int kServersUnreachable = -919;  // the negotiation could not reach the servers
constexpr int kWrongSnack = -922;          // the login token is not the negotiated one
constexpr int kNegotiatedAlready = -923;
constexpr int kEntryType = -928;  // an entry type other than folder or file
constexpr int kNotNegotiated = -930;
constexpr int kInvalidName = -931;         // a name holding one of \ / : * ? < > | "
constexpr int kNoSuchItem = -980;          // the metadata server holds no item of that number
constexpr int kMalformed = -1000;          // a packet whose length does not fit its code
constexpr int kUnknownFileResult = -2000;  // a file-call reply that names no pending call

// ---- the client API library ----
constexpr int kNotLoggedIn = -950;
constexpr int kNullRecord = -951;
constexpr int kNotConnected = -952;  // not connected to the engine
// -953, the command port held by another user's program, is ventrix_api::kPortOfAnotherUser of
// the library's public header (VentrixAPIResult.h), which the application reads too.
constexpr int kNoMemory = -954;       // no memory for the request
constexpr int kEngineStopped = -955;  // the engine has stopped (until the next login)

}  // namespace EngineResult
