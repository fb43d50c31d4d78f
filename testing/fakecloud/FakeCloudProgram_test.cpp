// Runs the kestrum-fakecloud program itself: its ports line, and its exit on a stop signal.
#include <gtest/gtest.h>

#include <utility>  // Boost 1.74's Asio needs std::exchange declared first

#include <boost/asio.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Program {
  pid_t pid = -1;
  FILE* out = nullptr;

  Program() = default;
  Program(Program&& other) noexcept
      : pid(std::exchange(other.pid, -1)), out(std::exchange(other.out, nullptr)) {}
  Program& operator=(Program&&) = delete;
  // A program that a failed assertion left running is killed, so that it cannot outlive the test
  // holding the test's output open.
  ~Program() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out) fclose(out);
  }
};

Program Launch(std::vector<std::string> args) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  args.insert(args.begin(), KC_FAKECLOUD_PROGRAM);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Program program;
  EXPECT_EQ(posix_spawn(&program.pid, KC_FAKECLOUD_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  program.out = fdopen(pipeFds[0], "r");
  return program;
}

int WaitExit(Program& program) {
  int status = 0;
  waitpid(std::exchange(program.pid, -1), &status, 0);
  fclose(std::exchange(program.out, nullptr));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FakeCloudProgramTest, PrintsItsPortsAndStopsOnSignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    Program program = Launch({"--ticket", "t1", "--page-size", "20"});
    char line[256] = {};
    ASSERT_TRUE(fgets(line, sizeof line, program.out));
    std::smatch match;
    std::string text = line;
    ASSERT_TRUE(std::regex_match(
        text, match,
        std::regex(R"(\{"udm":(\d+),"ufr":(\d+),"storage":(\d+),"account":(\d+),"morvane":(\d+)\}\n)")))
        << text;
    for (std::size_t server = 1; server < match.size(); ++server) {
      int port = std::stoi(match[server]);
      ASSERT_GT(port, 0);
      boost::asio::io_context context;
      boost::asio::ip::tcp::socket socket(context);
      boost::system::error_code error;
      socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)}, error);
      EXPECT_FALSE(error) << error.message();
    }

    kill(program.pid, signal);
    EXPECT_EQ(WaitExit(program), 0) << "signal " << signal;
  }
}

TEST(FakeCloudProgramTest, RefusesUnknownArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus", "1"},
                                               {"--udm-port", "70000"},
                                               {"--udm-port"},
                                               {"--morvane-cert", "a.pem"},
                                               {"--storage-type", "3"}}) {
    Program program = Launch(args);
    EXPECT_EQ(WaitExit(program), 2) << args[0];
  }
}

}  // namespace
