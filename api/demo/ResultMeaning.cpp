/*
 * Maps a result code to one line of English through a single switch, adding for some codes the
 * option or condition to check first.
 */
#include "ResultMeaning.h"

#include "CommandChannel.h"
#include "EngineResult.h"

namespace kc_demo {

namespace {
// The metadata server's refusal of a ticket it does not hold (the fake's --ticket).
constexpr int kTicketRefused = -932;
// The engine's start when its command listener cannot be made.
constexpr int kListenerNotCreated = -2;
}  // namespace

// The case labels mix this file's own two constants with those of EngineResult, and a new one
// needs a value no other label has, or the switch does not compile.
std::string ResultMeaning(int ret) {
  using namespace EngineResult;
  switch (ret) {
    case kListenerNotCreated:
      return "the engine could not start: its command port 127.0.0.1:" + std::to_string(kEnginePort) +
             " is taken, most likely by another program running the engine (run this one in a private "
             "network namespace)";
    case kServersUnreachable:
      return "the metadata and file-open servers cannot be reached: are --udm-port and --ufr-port "
             "those kestrum-fakecloud printed?";
    case kTicketRefused:
      return "the ticket is refused: give the one kestrum-fakecloud was started with (--ticket)";
    // Two codes share this text because the same two options are to be checked for both.
    case kWrongSnack:
    case kSnackDecode:
      return "the login token is refused: are --login-id and --account-code those of the fake?";
    case kSignatureMismatch:
      return "the call's signature does not match: is --account-code that of the fake?";
    case kNoReply:
      return "no reply within its time limit";
    case kNotLoggedIn:
      return "not logged in";
    case kNotConnected:
      return "not connected to the engine";
    case kEngineStopped:
      return "the engine has stopped";
    case kNoMemory:
      return "no memory for the request";
    // Catches each code without a label above, so every int yields a text.
    default:
      return "refused; the engine's log in kestrumcloud/ANALYSIS/ under $XDG_DATA_HOME (~/.local/share) "
             "tells more";
  }
}

}  // namespace kc_demo
