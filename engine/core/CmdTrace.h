// Texts of the command server's trace lines.
#pragma once

#include <string>

#include "ApiPacket.h"
#include "FormatText.h"

// "[callbackid=..,code=..,attrlen=..,version=..,checkcrc=..]" of a command-channel header.
inline std::string DescribeHeader(const API_PKT& head) {
  return Format("[callbackid=%d,code=%s,attrlen=%5d,version=%s,checkcrc=%5d]",
                static_cast<int>(head.callbackid), GetCodeString(head.code), static_cast<int>(head.attrlen),
                GetVersionString(head.version), static_cast<int>(head.checkcrc));
}
