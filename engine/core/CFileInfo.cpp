/*
 * Fills the size values and the bounded text fields of one open file's record.
 */
#include "CFileInfo.h"

#include <algorithm>
#include <cstring>

#include "PacketText.h"

CFileInfo::CFileInfo(unsigned long long userFileNo, int storageType, unsigned long long fileSize)
    : userFileNo(userFileNo), storageType(storageType) {
  SetFileSize(fileSize);
}

void CFileInfo::SetFileSize(unsigned long long size) {
  fileSize = size;
  // The count is in units of 32768 bytes, made even: 21004288 bytes give 641, stored as 640, while
  // 20971520 bytes or fewer give 0.
  usedBlockCount = size > kLargeFileSize ? static_cast<unsigned int>(size >> 15) & ~1u : 0;
}

void CFileInfo::SetRequestTexts(const char* snackText, const char* authText) {
  PutText(snack, snackText);
  PutText(auth, authText);
}

void CFileInfo::SetJuice(const char* juiceText, std::size_t length) {
  std::memset(juice, 0, sizeof juice);
  std::memcpy(juice, juiceText, strnlen(juiceText, std::min(length, sizeof juice - 1)));
}
