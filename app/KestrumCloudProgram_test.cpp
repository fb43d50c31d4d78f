// Runs the kestrum-cloud program itself on the offscreen platform, in a home of the test's own:
// its command line, the bundle found beside the program without variables, one instance per
// user, and the quit on a termination signal. The service's addresses point at a closed port, so
// the program stays at its first alert (the terms cannot be fetched) until it is told to end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "ChildProgram.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

using testing::ChildProgram;
using testing::ScopedEnv;

class KestrumCloudProgramTest : public ::testing::Test {
 protected:
  std::filesystem::path instanceSocket() const {
    return home_.tmp() / ("com.kestrumcloud.KestrumCloud-" + std::to_string(getuid())) / "instance.sock";
  }
  // Waits for the first start to listen; false after a generous bound.
  bool waitForInstance(ChildProgram& program) const {
    for (int i = 0; i < 3000; ++i) {
      if (std::filesystem::exists(instanceSocket())) return true;
      if (kill(program.pid(), 0) != 0) return false;
      usleep(10000);
    }
    return false;
  }

  testing::TempHome home_;
  ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
  ScopedEnv bundle_{"KESTRUM_BUNDLE_DIR", std::nullopt};
  ScopedEnv site_{"KESTRUM_INFO_userSiteURL", "http://127.0.0.1:1"};
  ScopedEnv webAPI_{"KESTRUM_INFO_userSiteWebAPIURL", "http://127.0.0.1:1"};
};

TEST_F(KestrumCloudProgramTest, ArgumentsOtherThanAutostartAreRefused) {
  for (const std::string argument : {"--help", "--autostart=yes", "extra"}) {
    ChildProgram program(KC_PROGRAM, {argument});
    EXPECT_EQ(program.WaitExit(), 2) << argument;
    EXPECT_NE(program.Error().find("unknown argument \"" + argument + "\""), std::string::npos)
        << program.Error();
    EXPECT_NE(program.Error().find("usage: kestrum-cloud [--autostart]"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(instanceSocket()));
}

TEST_F(KestrumCloudProgramTest, ASecondStartHandsOverAndATerminationSignalQuits) {
  ChildProgram first(KC_PROGRAM, {});
  ASSERT_TRUE(waitForInstance(first)) << "the first start never listened";

  for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--autostart"}}) {
    ChildProgram second(KC_PROGRAM, arguments);
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(second.Error().find("Tool Version"), std::string::npos)
        << "the second start ran: " << second.Error();
  }

  ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
  EXPECT_EQ(first.WaitExit(), 0);
  // The version comes from the bundle beside the program.
  EXPECT_NE(first.Error().find("Tool Version : 1.0.0"), std::string::npos) << first.Error();
  EXPECT_NE(first.Error().find("quit[signal 15]"), std::string::npos) << first.Error();
  EXPECT_NE(first.Error().find("ThumbnailFileManager::writeFile"), std::string::npos) << first.Error();
}

}  // namespace
}  // namespace kc
