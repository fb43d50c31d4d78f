// The engine's stop order: first every thread that calls into the command servers or into the
// parts they free ends, then the parts go, then the process-wide services (I/O and resource
// managers, statistics, the three service sockets) are reset and the command servers freed. The
// engine runs one command server; a program that runs more stops them all in the one order.
//
// Thread safety: runs on the caller's thread; nothing else may start or stop the engine meanwhile.
#pragma once

#include <memory>
#include <vector>

class CCmdSocket;

void StopEngine(std::vector<std::unique_ptr<CCmdSocket>> cmdSockets);
