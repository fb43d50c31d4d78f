// A data manager that does nothing of its own: the file-layer tests and fuzz targets derive from
// it and override only the calls they watch.
#pragma once

#include "CFileDataManager.h"

class IdleFileDataManager : public CFileDataManager {
 public:
  explicit IdleFileDataManager(CFileManager* fileManager = nullptr) : CFileDataManager(fileManager) {}

  void Start() override {}
  void Stop() override {}
  int FileOpen(unsigned int, bool) override { return 0; }
  int FileClose(unsigned int, int) override { return 0; }
  int Read(unsigned int, int, unsigned long long, long long, unsigned int, unsigned char*, const char*,
           const char*) override {
    return 0;
  }
  int Write(unsigned int, int, unsigned long long, long long, unsigned int, unsigned char*, const char*,
            const char*, const std::string&) override {
    return 0;
  }
  void OnRecive(unsigned int, int) override {}
  void NotifyReadComplete(unsigned int, const unsigned char*, unsigned int) override {}
  void NotifyWriteComplete(unsigned int) override {}
  void NotifyErrorMsg(unsigned int, int) override {}
  void NodeRequest() override {}
  bool IsDataSocketEmpty() override { return true; }
  void NotifyOpenComplete(unsigned int) override {}
  void DestroyDataSocketHandler() override {}
};
