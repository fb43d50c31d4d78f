/* kcsmv: the client library of the Morvane storage service.
 *
 * The library does not speak the service's protocol itself. It embeds Lua 5.1, loads the protocol
 * script "kcsmv.lua" and calls one named global function of it per service operation. This header
 * brings in the whole C interface:
 *   kcsmv_client.h    the client, its configuration, errors, cancellation and one-call operations
 *   kcsmv_transfer.h  the multi-step upload, download and trash clients
 *   kcsmv_response.h  parsers of the JSON documents the script returns
 *   kcsmv_param.h     checksums, content ranges, timestamps and small file and text helpers
 */
#pragma once

#include "kcsmv_client.h"
#include "kcsmv_param.h"
#include "kcsmv_response.h"
#include "kcsmv_transfer.h"
