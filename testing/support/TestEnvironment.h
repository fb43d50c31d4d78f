// Test helpers: a private temporary folder, environment variables set for the length of a scope,
// and whether files can be handed to another user here. Every path the product derives from $HOME
// and the XDG variables can so be pointed at a folder the test owns.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kc::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kctest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or unsets, with std::nullopt) one environment variable and restores it on leaving.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ~ScopedEnv() { apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A temporary home: $HOME, $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME and $TMPDIR all
// point inside one TempDir for the life of the object.
class TempHome {
 public:
  TempHome()
      : home_("HOME", dir_.str()),
        data_("XDG_DATA_HOME", dir_.str() + "/.local/share"),
        config_("XDG_CONFIG_HOME", dir_.str() + "/.config"),
        cache_("XDG_CACHE_HOME", dir_.str() + "/.cache"),
        tmp_("TMPDIR", dir_.str() + "/tmp") {
    for (const char* sub : {".local/share", ".config", ".cache", "tmp"})
      std::filesystem::create_directories(dir_ / sub);
  }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path dataHome() const { return dir_ / ".local/share"; }
  std::filesystem::path configHome() const { return dir_ / ".config"; }
  std::filesystem::path tmp() const { return dir_ / "tmp"; }

 private:
  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv data_;
  ScopedEnv config_;
  ScopedEnv cache_;
  ScopedEnv tmp_;
};

// Why this process cannot hand a file to another user (uid 65534), or an empty string when it
// can: it must be root, and that uid must exist where it runs (inside `unshare -r` only the
// caller's own uid is mapped, and chown to any other fails with EINVAL).
inline std::string whyNoOtherUserCanOwnFiles() {
  if (geteuid() != 0) return "handing a file to another user needs root";
  TempDir probe;
  if (chown(probe.path().c_str(), 65534, 65534) == 0) return "";
  if (errno == EINVAL) return "uid 65534 is not mapped here (a user namespace), so it cannot own a file";
  return std::string("chown to uid 65534 failed: ") + std::strerror(errno);
}

}  // namespace kc::testing
