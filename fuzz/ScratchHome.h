// A temporary home folder for the whole fuzzing run: HOME and the XDG folders point into it, so
// that code keeping files under them touches nothing of the user's. Removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"

namespace fuzz {

class ScratchHome {
 public:
  ScratchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kc-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    m_path = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      setenv(name, m_path.c_str(), 1);
  }
  ~ScratchHome() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

 private:
  std::filesystem::path m_path;
};

}  // namespace fuzz
