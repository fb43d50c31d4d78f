// kestrum-api-demo: one transfer through libVentrixAPI.so against a running kestrum-fakecloud.
// Logs in (which starts the engine in this process), uploads a file in signed 64 KiB writes,
// finds it in the root folder's listing, reads it back and compares the bytes, and logs out
// (which stops the engine). Prints each call and its result, or what a failure means.
// `--help` lists the options; a refused argument is named and the program exits with 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ApiTransfer.h"
#include "OptionTable.h"

namespace {

struct Arguments {
  uint16_t udmPort = 0;
  uint16_t ufrPort = 0;
  std::string ticket = "TK-demo";
  uint64_t accountCode = 24680;
  std::string loginId = "kcuser";
  uint64_t bytes = 4 * kc_demo::kChunkSize + 1000;  // four whole chunks and a tail
};

constexpr const char* kNotes =
    "The ticket, account code and login ID must be those the fake was started with; the defaults\n"
    "are the fake's own, apart from the ticket, which the fake has none of by default. The login\n"
    "starts the engine, whose command port 127.0.0.1:30101 must be free.\n";

cmdline::OptionTable Options(Arguments& args) {
  cmdline::OptionTable table("kestrum-api-demo", "--udm-port N --ufr-port N [options]", kNotes);
  table.Add({"--udm-port", "N", "the fake's metadata server port (\"udm\" in its ports line); required", "",
             cmdline::Port(args.udmPort, false)});
  table.Add({"--ufr-port", "N", "the fake's file-open server port (\"ufr\" in its ports line); required", "",
             cmdline::Port(args.ufrPort, false)});
  table.Add(
      {"--ticket", "TEXT", "the storage ticket to log in with", args.ticket, cmdline::Text(args.ticket)});
  table.Add({"--account-code", "N", "the account's number", "24680",
             cmdline::Unsigned(args.accountCode, 0, UINT32_MAX)});
  table.Add({"--login-id", "TEXT", "the account's login ID", args.loginId, cmdline::Text(args.loginId)});
  // The fake keeps files in memory: a size beyond a few GiB is a mistyped number.
  table.Add({"--bytes", "N", "the size of the file uploaded and read back, at most 64 GiB",
             std::to_string(args.bytes), cmdline::Unsigned(args.bytes, 1, 64ull << 30)});
  return table;
}

// Stops whatever the login brought up, so that the engine does not outlive the failure.
int Failed(const std::string& what) {
  std::fprintf(stderr, "kestrum-api-demo: %s\n", what.c_str());
  API_Release(0);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  cmdline::OptionTable table = Options(args);
  cmdline::OptionTable::Outcome outcome = table.Parse(argc, argv);
  if (outcome == cmdline::OptionTable::Outcome::Help) {
    std::fputs(table.Help().c_str(), stdout);
    return 0;
  }
  if (outcome == cmdline::OptionTable::Outcome::Run && (args.udmPort == 0 || args.ufrPort == 0)) {
    table.Refuse("--udm-port and --ufr-port are required (the ports kestrum-fakecloud printed)");
    outcome = cmdline::OptionTable::Outcome::Refused;
  }
  if (outcome == cmdline::OptionTable::Outcome::Refused) {
    std::fprintf(stderr, "%s\n", table.Error().c_str());
    return 2;
  }

  kc_demo::ApiTransfer transfer(args.loginId, static_cast<uint32_t>(args.accountCode),
                                [](const char* call, int ret, const std::string& detail) {
                                  std::printf("  %-18s ret=%-5d %s\n", call, ret, detail.c_str());
                                });
  // The server list of the login: the file-open server, then the metadata server.
  const std::string servers =
      "127.0.0.1|" + std::to_string(args.ufrPort) + "|127.0.0.1|" + std::to_string(args.udmPort);
  std::printf("Logging in with the servers %s\n", servers.c_str());
  if (!transfer.Login(args.ticket, servers)) return Failed(transfer.Error());

  const std::u16string name = u"demo.bin";
  uint64_t file = 0;
  std::printf("Uploading %llu bytes as /%s\n", static_cast<unsigned long long>(args.bytes),
              kc_demo::ToUtf8(name).c_str());
  if (!transfer.Upload(name, args.bytes, file)) return Failed(transfer.Error());

  UDM_FILEINFO_ITEM_NEW entry{};
  if (!transfer.FindInRoot(file, entry)) return Failed(transfer.Error());
  const unsigned long long listedSize = entry.size;
  const int uploadFlag = entry.up_ok_flag;
  std::printf("Listed: file %llu, %llu bytes, upload-complete flag %d\n",
              static_cast<unsigned long long>(file), listedSize, uploadFlag);
  if (listedSize != args.bytes || uploadFlag != 1)
    return Failed("the listing does not show the whole upload");

  std::printf("Downloading it again\n");
  if (!transfer.Download(file, args.bytes)) return Failed(transfer.Error());
  std::printf("The %llu bytes read back are identical to those written\n",
              static_cast<unsigned long long>(args.bytes));

  std::printf("Logging out\n");
  if (!transfer.Logout(args.ticket)) return Failed(transfer.Error());
  return 0;
}
