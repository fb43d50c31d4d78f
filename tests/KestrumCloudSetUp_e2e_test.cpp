// Runs the kestrum-cloud program itself against the whole fake service, on the offscreen platform
// and through each storage backend: a user who agreed to the terms and saved a password starts it
// as a login item; it logs in and sets the account up without a window, a second start hands over
// to it, and SIGTERM logs the storage and then the account out and ends it with status 0.
#include <gtest/gtest.h>

#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ChildProgram.h"
#include "Crypt.h"
#include "FakeCloud.h"
#include "TestEnvironment.h"
#include "UdmCodec.h"
#include "UserDefaults.h"

namespace kc {
namespace {

using testing::ChildProgram;
using testing::ScopedEnv;
using testing::TempHome;

// Waits, turning nothing but the clock, until the condition holds; false after a minute.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class KestrumCloudSetUpTest : public ::testing::TestWithParam<int> {
 protected:
  KestrumCloudSetUpTest() {
    EXPECT_TRUE(cloud_.Start());
    cloud_.Account().Handler().UpdateProfile(
        [](fakecloud::AccountProfile& profile) { profile.storageType = GetParam(); });
    site_.emplace("KESTRUM_INFO_userSiteURL", cloud_.Account().Url());
    webAPI_.emplace("KESTRUM_INFO_userSiteWebAPIURL", cloud_.Account().Url());
  }

  // What a user who agreed to the terms and saved the password leaves in the defaults.
  void storeSavedLogin() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    Crypt::sharedInstance().loadWorkingKey(defaults);
    defaults.setBool(true, "agreementFlag");
    defaults.setObject(Crypt::sharedInstance().encrypt("kcuser"), "loginID");
    defaults.setObject(Crypt::sharedInstance().encrypt("kcpass"), "password");
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
  }

  // From now on notes the logouts the fake receives, in order: the engine's ticket update, which
  // is how the engine's storage logs out, and the account's logout call.
  void recordLogouts() {
    cloud_.Udm().OnRequest([this](const fakecloud::LoggedFrame& frame) {
      if (frame.header.code == fakecloud::udm::kTicketUpdate) noteLogout("storage logout");
    });
    cloud_.Account().OnRequest([this](const fakecloud::AccountRequest& request) {
      if (request.call == "logout") noteLogout("account logout");
    });
  }
  std::vector<std::string> logouts() {
    std::lock_guard lock(logoutsMutex_);
    return logouts_;
  }

  bool called(const std::string& call) { return cloud_.Account().CountOf(call) > 0; }
  // The names under a cloud folder, folders marked with a trailing "/".
  std::vector<std::string> cloudNames(const std::u16string& folder) {
    std::vector<std::string> names;
    if (const auto entry = cloud_.Model().FindPath(folder))
      for (const fakecloud::Entry& child : cloud_.Model().Children(entry->fileNo))
        names.push_back(QString::fromStdU16String(child.name).toStdString() + (child.IsFolder() ? "/" : ""));
    return names;
  }

  void noteLogout(const std::string& logout) {
    std::lock_guard lock(logoutsMutex_);
    logouts_.push_back(logout);
  }

  std::mutex logoutsMutex_;
  std::vector<std::string> logouts_;  // guarded by logoutsMutex_
  TempHome home_;
  ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
  fakecloud::FakeCloud cloud_;
  std::optional<ScopedEnv> site_;
  std::optional<ScopedEnv> webAPI_;
};

TEST_P(KestrumCloudSetUpTest, StartsAsALoginItemSetsTheAccountUpAndQuitsOnSigterm) {
  storeSavedLogin();
  // Two roots are there already, one of them as a file: the set-up makes only the other eight.
  cloud_.Model().MakePath(u"/Photos");
  cloud_.Model().SeedFile(cloud_.Model().RootFolder(), u"Music", "not a folder");
  ChildProgram program(KC_APP_PROGRAM, {"--autostart"});
  ASSERT_TRUE(program.started());
  // The first-run offer asks for the devices last of all the set-up's calls.
  ASSERT_TRUE(eventually([&] { return called("getAllDeviceInfo") || kill(program.pid(), 0) != 0; }));
  ASSERT_EQ(kill(program.pid(), 0), 0) << "ended during set-up: " << program.WaitExit() << program.Error();

  ChildProgram second(KC_APP_PROGRAM, {});
  EXPECT_EQ(second.WaitExit(), 0) << second.Error();
  EXPECT_EQ(kill(program.pid(), 0), 0) << "the first instance ended when the second started";

  const std::size_t requestsBeforeQuit = cloud_.Account().Requests().size();
  recordLogouts();
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.WaitExit(), 0) << program.Error();

  // The storage logs out before the account. The engine's storage tells the fake; the Morvane
  // storage has no logout of its own to send, so the program's log shows its turn.
  const std::vector<std::string> engineLogouts = {"storage logout", "account logout"};
  const std::vector<std::string> morvaneLogouts = {"account logout"};
  EXPECT_EQ(logouts(), GetParam() == 1 ? engineLogouts : morvaneLogouts);
  const std::string& log = program.Error();
  const std::size_t storageLogout = log.find("[logout storage]end");
  const std::size_t accountLogout = log.find("[logout server]", storageLogout);
  EXPECT_NE(storageLogout, std::string::npos) << log;
  EXPECT_NE(accountLogout, std::string::npos) << log;

  const std::vector<fakecloud::AccountRequest> requests = cloud_.Account().Requests();
  ASSERT_GE(requests.size(), 1u);
  EXPECT_EQ(requests.back().call, "logout");
  EXPECT_GE(requests.size(), requestsBeforeQuit + 1);
  const std::vector<fakecloud::AccountRequest> logins = cloud_.Account().RequestsOf("login");
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.front().fields.at("ussite_logintype"), "2");

  EXPECT_EQ(cloudNames(u"/"),
            (std::vector<std::string>{"CameraUpload/", "Desktop/", "Documents/", "Movies/", "Music",
                                      "Photos/", "Quillbox/", "Settings/", "Sync/", "UserFolder/"}));
  const std::vector<std::string> devices = cloudNames(u"/Settings");
  ASSERT_EQ(devices.size(), 1u);
  const std::string device = devices.front().substr(0, devices.front().size() - 1);
  EXPECT_EQ(cloudNames(u"/Settings/" + QString::fromStdString(device).toStdU16String()),
            (std::vector<std::string>{"import/", "restore/"}));
  for (const char* folder : {"Sync", "Desktop", "Documents", "Pictures", "CameraUpload", "Music", "Videos"})
    EXPECT_TRUE(QFileInfo(QDir(QString::fromStdString(home_.path().string())).filePath(folder)).isDir())
        << folder;
}

INSTANTIATE_TEST_SUITE_P(BothBackends, KestrumCloudSetUpTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("Orvanta") : std::string("Morvane");
                         });

}  // namespace
}  // namespace kc
