// Texts of the command server's trace lines.
#pragma once

#include <cstdio>
#include <string>

#include "ApiPacket.h"

// printf into a string.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  if (size <= 0) return std::string();
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

// "[callbackid=..,code=..,attrlen=..,version=..,checkcrc=..]" of a command-channel header.
inline std::string DescribeHeader(const API_PKT& head) {
  return Format("[callbackid=%d,code=%s,attrlen=%5d,version=%s,checkcrc=%5d]",
                static_cast<int>(head.callbackid), GetCodeString(head.code), static_cast<int>(head.attrlen),
                GetVersionString(head.version), static_cast<int>(head.checkcrc));
}
