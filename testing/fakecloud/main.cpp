// kestrum-fakecloud: runs the fake service on loopback until SIGINT or SIGTERM.
//
//   kestrum-fakecloud [--udm-port N] [--ufr-port N] [--storage-port N] [--account-port N]
//                     [--morvane-port N] [--morvane-cert PEM --morvane-key PEM]
//                     [--account-code N] [--login-id TEXT] [--password TEXT] [--ticket TEXT]...
//                     [--capacity BYTES] [--page-size N] [--storage-type 1|2] [--reserve-mib N]
//
// --reserve-mib: memory for that much of stored files is set aside and touched before the ports
// are printed, so that timing an upload of that size does not count the fake's first page faults.
//
// Ports default to 0 (the kernel picks). Once every server listens, one JSON line with the
// ports goes to standard output, e.g.
// {"udm":40211,"ufr":40212,"storage":40213,"account":40214,"morvane":40215}.
// The account web API, the probe and the terms text are served at http://127.0.0.1:<account>;
// the Morvane service at http://127.0.0.1:<morvane>, or https with a certificate and its key.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "BlockPool.h"
#include "FakeCloud.h"

namespace {

struct Arguments {
  fakecloud::FakeCloudOptions options;
  uint32_t accountCode = 24680;
  std::string loginId = "kcuser";
  std::string password = fakecloud::AccountProfile().password;
  std::vector<std::string> tickets;
  uint64_t capacity = fakecloud::AccountModel::kDefaultCapacity;
  int pageSize = fakecloud::UdmHandler::kDefaultPageSize;
  int storageType = fakecloud::AccountProfile().storageType;
  std::string morvaneCertificate;
  std::string morvaneKey;
  uint64_t reserveMib = 0;
};

void Usage() {
  std::cerr
      << "usage: kestrum-fakecloud [--udm-port N] [--ufr-port N] [--storage-port N] [--account-port N]\n"
         "                         [--morvane-port N] [--morvane-cert PEM --morvane-key PEM]\n"
         "                         [--account-code N] [--login-id TEXT] [--password TEXT]\n"
         "                         [--ticket TEXT]... [--capacity BYTES] [--page-size N]\n"
         "                         [--storage-type 1|2] [--reserve-mib N]\n";
}

bool ParseNumber(const char* text, uint64_t max, uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno || !end || *end || end == text || value > max || text[0] == '-') return false;
  out = value;
  return true;
}

bool Parse(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    uint64_t number = 0;
    if (name == "--udm-port" && ParseNumber(value, 65535, number)) {
      args.options.udmPort = static_cast<uint16_t>(number);
    } else if (name == "--ufr-port" && ParseNumber(value, 65535, number)) {
      args.options.ufrPort = static_cast<uint16_t>(number);
    } else if (name == "--storage-port" && ParseNumber(value, 65535, number)) {
      args.options.storagePort = static_cast<uint16_t>(number);
    } else if (name == "--account-port" && ParseNumber(value, 65535, number)) {
      args.options.accountPort = static_cast<uint16_t>(number);
    } else if (name == "--morvane-port" && ParseNumber(value, 65535, number)) {
      args.options.morvanePort = static_cast<uint16_t>(number);
    } else if (name == "--morvane-cert") {
      args.morvaneCertificate = value;
    } else if (name == "--morvane-key") {
      args.morvaneKey = value;
    } else if (name == "--storage-type" && ParseNumber(value, 2, number) && number > 0) {
      args.storageType = static_cast<int>(number);
    } else if (name == "--password") {
      args.password = value;
    } else if (name == "--account-code" && ParseNumber(value, UINT32_MAX, number)) {
      args.accountCode = static_cast<uint32_t>(number);
    } else if (name == "--login-id") {
      args.loginId = value;
    } else if (name == "--ticket") {
      args.tickets.push_back(value);
    } else if (name == "--capacity" && ParseNumber(value, UINT64_MAX, number)) {
      args.capacity = number;
    } else if (name == "--page-size" && ParseNumber(value, 100000, number) && number > 0) {
      args.pageSize = static_cast<int>(number);
    } else if (name == "--reserve-mib" && ParseNumber(value, 1 << 20, number)) {
      args.reserveMib = number;
    } else {
      return false;
    }
  }
  if (!args.morvaneCertificate.empty() || !args.morvaneKey.empty()) {
    if (args.morvaneCertificate.empty() || args.morvaneKey.empty()) return false;
    args.options.morvaneTls = fakecloud::MorvaneTls{args.morvaneCertificate, args.morvaneKey};
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!Parse(argc, argv, args)) {
    Usage();
    return 2;
  }

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  fakecloud::BlockPool::Instance().Reserve(args.reserveMib << 20);
  fakecloud::FakeCloud cloud(args.accountCode, args.loginId);
  for (const std::string& ticket : args.tickets) cloud.Model().AddTicket(ticket);
  cloud.Model().SetCapacityBytes(args.capacity);
  cloud.Udm().Handler().SetPageSize(args.pageSize);
  cloud.Account().Handler().UpdateProfile([&args](fakecloud::AccountProfile& profile) {
    profile.password = args.password;
    profile.storageType = args.storageType;
  });
  // Nothing reads the request log of the program, which may run for long and take gigabytes.
  args.options.keepRequestBytes = false;
  if (!cloud.Start(args.options)) {
    std::cerr << "kestrum-fakecloud: cannot listen on the requested ports\n";
    return 1;
  }
  std::cout << cloud.PortsJson() << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  cloud.Stop();
  return 0;
}
