/*
 * Times one file's trip up and back through an encrypting rclone remote, with this process acting
 * only as launcher and stopwatch. Each rclone command is a forked child; Run waits for it to
 * succeed, while WebdavServer keeps one child alive as the storage end. MeasureRcloneCrypt starts
 * that server first, since the remotes it then configures need the port the server reports. The
 * commands find each other's settings through the RCLONE_CONFIG variable they inherit.
 */
#include "RcloneCryptCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace kc_bench {
namespace {

// Starts the program with its standard output (and, unless `errorPipe` is given, its standard
// error) sent to /dev/null; the child ends with this process.
pid_t Spawn(std::vector<std::string> arguments, int errorPipe = -1) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    // This setting survives execv, so the server is also told to stop when a failure ends this
    // process before ~WebdavServer runs.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(errorPipe >= 0 ? errorPipe : null, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv fails; Run then sees exit status 127 and reports the failure.
    _exit(127);
  }
  if (child < 0) Fail("fork");
  return child;
}

// Needs at least three arguments, because the failure message reads the first three.
void Run(const std::vector<std::string>& arguments) {
  int status = 0;
  if (waitpid(Spawn(arguments), &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("failed: " + arguments[0] + " " + arguments[1] + " " + arguments[2]);
}

// `rclone serve webdav` over a folder: its port, read from the notice it prints on starting.
class WebdavServer {
 public:
  WebdavServer(const std::string& rclone, const std::string& folder) {
    int error[2];
    if (pipe(error) != 0) Fail("pipe");
    m_pid = Spawn({rclone, "serve", "webdav", folder, "--addr", "127.0.0.1:0"}, error[1]);
    // With the parent's copy of the write end closed, read returns 0 once rclone exits, so a
    // failed start ends the loop below instead of blocking it.
    close(error[1]);
    std::string printed;
    char c;
    const std::string mark = "http://127.0.0.1:";
    std::size_t at = std::string::npos;
    while (at == std::string::npos && read(error[0], &c, 1) == 1) {
      printed += c;
      if (c == '/') at = printed.find(mark);
    }
    if (at == std::string::npos) Fail("rclone serve webdav did not start: " + printed);
    m_port = std::atoi(printed.c_str() + at + mark.size());
    // Drained to the end, so that its later notices never block it.
    std::thread([fd = error[0]] {
      char buffer[4096];
      while (read(fd, buffer, sizeof buffer) > 0) {
      }
      close(fd);
    }).detach();
  }
  ~WebdavServer() {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  WebdavServer(const WebdavServer&) = delete;
  WebdavServer& operator=(const WebdavServer&) = delete;
  int port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
};

double TimedRun(const std::vector<std::string>& arguments) {
  const Clock::time_point start = Clock::now();
  Run(arguments);
  return Seconds(start);
}

}  // namespace

std::string FindRclone() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/rclone";
    // An empty PATH entry, as between the colons of "/a::/b", has end equal to start and is
    // skipped.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

Timings MeasureRcloneCrypt(const std::string& rclone, const std::string& file, const std::string& folder,
                           std::string& downloaded) {
  const std::filesystem::path root(folder);
  std::filesystem::create_directories(root / "served");
  std::filesystem::create_directories(root / "down");
  // Set before the first Spawn, as children get the environment of the moment they start.
  setenv("RCLONE_CONFIG", (root / "rclone.conf").c_str(), 1);
  // Lives until the function returns, so it serves both copies and is then stopped and reaped.
  const WebdavServer server(rclone, (root / "served").string());
  Run({rclone, "config", "create", "dav", "webdav", "url=http://127.0.0.1:" + std::to_string(server.port()),
       "vendor=other"});
  Run({rclone, "config", "create", "secret", "crypt", "remote=dav:crypt", "password=kc-bench-pass"});

  const std::string name = std::filesystem::path(file).filename().string();
  Timings timings;
  timings.upload = TimedRun({rclone, "copy", "--transfers", "1", "--checkers", "1", file, "secret:"});
  timings.download = TimedRun(
      {rclone, "copy", "--transfers", "1", "--checkers", "1", "secret:" + name, (root / "down").string()});
  downloaded = (root / "down" / name).string();
  return timings;
}

}  // namespace kc_bench
