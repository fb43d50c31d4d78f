// kestrum-api-demo: one transfer through libVentrixAPI.so against a running kestrum-fakecloud.
// Logs in (which starts the engine in this process), uploads a file in signed 64 KiB writes,
// finds it in the root folder's listing, reads it back and compares the bytes, and logs out
// (which stops the engine). Prints each call and its result.
//
//   kestrum-api-demo --udm-port N --ufr-port N [--ticket TEXT] [--account-code N]
//                    [--login-id TEXT] [--bytes N]
//
// The ticket, account code and login ID must be those the fake was started with; the defaults
// are the fake's own, apart from the ticket, which the fake has none of by default.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ApiTransfer.h"

namespace {

struct Arguments {
  unsigned long udmPort = 0;
  unsigned long ufrPort = 0;
  std::string ticket = "TK-demo";
  unsigned long accountCode = 24680;
  std::string loginId = "kcuser";
  unsigned long long bytes = 4 * kc_demo::kChunkSize + 1000;  // four whole chunks and a tail
};

bool Parse(int argc, char** argv, Arguments& args) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--udm-port") {
      args.udmPort = std::strtoul(value, nullptr, 10);
    } else if (name == "--ufr-port") {
      args.ufrPort = std::strtoul(value, nullptr, 10);
    } else if (name == "--ticket") {
      args.ticket = value;
    } else if (name == "--account-code") {
      args.accountCode = std::strtoul(value, nullptr, 10);
    } else if (name == "--login-id") {
      args.loginId = value;
    } else if (name == "--bytes") {
      args.bytes = std::strtoull(value, nullptr, 10);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && args.udmPort > 0 && args.udmPort < 65536 && args.ufrPort > 0 &&
         args.ufrPort < 65536 && args.bytes > 0;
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
  if (!Parse(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: kestrum-api-demo --udm-port N --ufr-port N [--ticket TEXT] [--account-code N]\n"
                 "                        [--login-id TEXT] [--bytes N]\n");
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
  std::printf("Uploading %llu bytes as /%s\n", args.bytes, kc_demo::ToUtf8(name).c_str());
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
  std::printf("The %llu bytes read back are identical to those written\n", args.bytes);

  std::printf("Logging out\n");
  if (!transfer.Logout(args.ticket)) return Failed(transfer.Error());
  return 0;
}
