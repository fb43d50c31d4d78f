// kestrum-fakecloud: runs the fake service on loopback until SIGINT or SIGTERM (SIGUSR1 writes
// the --tree-file). `--help` lists
// the options with their meanings and defaults; a refused argument is named on standard error
// and the program exits with 2; a server that cannot start, or demo content that cannot be
// stored, is named and the program exits with 1.
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BlockPool.h"
#include "DemoContent.h"
#include "FakeCloud.h"
#include "FileEncryption.h"
#include "OptionTable.h"
#include "RequestLogFile.h"
#include "TreeListing.h"

namespace {

// Holds the parsed command line, with the defaults as initial values. The table that Options
// builds writes into these fields, so the object must outlive it. Numbers are kept as 64 bits here
// and narrowed in main, which relies on the ranges that Options sets.
struct Arguments {
  // Options fills in the ports, Check the TLS files, and main the last setting before the start.
  fakecloud::FakeCloudOptions options;
  uint64_t accountCode = 24680;
  std::string loginId = "kcuser";
  std::string password = fakecloud::AccountProfile().password;
  std::vector<std::string> tickets;
  uint64_t capacity = fakecloud::AccountModel::kDefaultCapacity;
  uint64_t pageSize = fakecloud::UdmHandler::kDefaultPageSize;
  uint64_t storageType = fakecloud::AccountProfile().storageType;
  std::string morvaneCertificate;
  std::string morvaneKey;
  uint64_t reserveMib = 0;
  bool demo = false;
  std::string message;
  std::string clientVersion;
  uint64_t syncFileMib = 0;
  std::string requestLog;
  uint64_t holdUploadPart = 0;
  uint64_t holdDownload = 0;
  std::string failUnder;
  uint64_t uploadRate = 0;
  std::string treeFile;
};

// Replaces the file with the account's tree listing in one rename, so that a reader never sees
// half of it.
void WriteTreeFile(const std::string& path, fakecloud::FakeCloud& cloud) {
  // The partial file lies beside the target, which keeps the rename within one directory and so
  // replaces the target in one step.
  const std::string partial = path + ".partial";
  {
    // The inner block ends the stream's life, so the file is flushed and closed before it is
    // renamed.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << fakecloud::TreeListing(cloud.Model(), cloud.Account().Handler().Profile().secretKey);
    if (!out) {
      // The earlier tree file stays in place after a failure, and the program keeps running.
      std::cerr << "kestrum-fakecloud: cannot write " << partial << "\n";
      return;
    }
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0)
    std::cerr << "kestrum-fakecloud: cannot replace " << path << "\n";
}

// A file of pseudo-random bytes at /Sync/Large file.bin, stored as the client stores its uploads,
// for a sync that downloads for a while. An error text when it cannot be stored.
std::optional<std::string> SeedSyncFile(fakecloud::AccountModel& model, const std::string& secretKeyHex,
                                        uint64_t mib) {
  // Shifting by 20 turns MiB into bytes, so 3 gives 3145728. The whole plaintext is held in
  // memory, and the encrypted copy beside it.
  std::string bytes(mib << 20, '\0');
  // The size is the seed, so two runs with the same size produce the same plaintext.
  std::mt19937_64 random(mib);
  // Takes one 64-bit draw for each byte and keeps its low eight bits.
  for (char& byte : bytes) byte = static_cast<char>(random());
  const std::optional<std::string> cipher = fakecloud::EncryptCloudFile(secretKeyHex, bytes);
  if (!cipher) return "the secret key cannot encrypt the sync file";
  // The folder comes first, because PutFile needs its file number. If the folder fails, its result
  // is passed on as that of the file, so the one check below reports either failure.
  const fakecloud::ModelResult folder = model.MakePath(u"/Sync");
  const fakecloud::ModelResult made =
      folder.code == fakecloud::result::kOk
          ? model.PutFile(folder.entry.fileNo, u"Large file.bin", *cipher, fakecloud::kDemoModifyTime)
          : folder;
  if (made.code != fakecloud::result::kOk)
    return "/Sync/Large file.bin cannot be stored: the model answers " + std::to_string(made.code);
  return std::nullopt;
}

constexpr const char* kNotes =
    "Once every server listens, one JSON line with the ports goes to standard output, e.g.\n"
    "{\"udm\":40211,\"ufr\":40212,\"storage\":40213,\"account\":40214,\"morvane\":40215}.\n"
    "The account web API, the connectivity probe, the terms text and the client installer are\n"
    "served at http://127.0.0.1:<account>; the Morvane service at http://127.0.0.1:<morvane>, or\n"
    "https with a certificate and its key. Everything listens on loopback only.\n"
    "With --demo a second JSON line names the login, e.g. "
    "{\"loginId\":\"kcuser\",\"password\":\"kcpass\"}.\n";

// Each entry gives the option's name, value word, meaning, default text and parser. Some default
// texts, such as 24680, kcuser and the 5 GiB remark, are written out here and must be changed
// together with the initial values; others are built from args and follow by themselves.
cmdline::OptionTable Options(Arguments& args) {
  cmdline::OptionTable table("kestrum-fakecloud", "[options]", kNotes);
  const auto port = [&table](const char* name, const char* server, uint16_t& target) {
    table.Add({name, "N", std::string("the port of the ") + server, "0, the kernel picks one",
               cmdline::Port(target, true)});
  };
  port("--udm-port", "metadata server the engine lists and names files with", args.options.udmPort);
  port("--ufr-port", "file-open server the engine opens and closes files with", args.options.ufrPort);
  port("--storage-port", "storage server that keeps the files' blocks", args.options.storagePort);
  port("--account-port", "account web API", args.options.accountPort);
  port("--morvane-port", "Morvane storage service", args.options.morvanePort);
  table.Add({"--morvane-cert", "PEM",
             "serve the Morvane service over https with this certificate (needs --morvane-key)", "plain http",
             cmdline::ReadableFile(args.morvaneCertificate)});
  table.Add({"--morvane-key", "PEM", "the private key of --morvane-cert", "",
             cmdline::ReadableFile(args.morvaneKey)});
  // The upper limit makes the cast to 32 bits in main lossless.
  table.Add({"--account-code", "N", "the account's number, which signed calls carry", "24680",
             cmdline::Unsigned(args.accountCode, 0, UINT32_MAX)});
  table.Add({"--login-id", "TEXT", "the account's login ID", "kcuser", cmdline::Text(args.loginId)});
  table.Add({"--password", "TEXT", "the account's password", args.password, cmdline::Text(args.password)});
  // This parser appends instead of overwriting, so each ticket given on the command line is kept.
  table.Add({"--ticket", "TEXT", "a storage ticket the engine may log in with; may be given again for more",
             "none", [&args](const std::string& text) {
               args.tickets.push_back(text);
               return std::string();
             }});
  table.Add({"--capacity", "BYTES", "the account's storage capacity",
             std::to_string(args.capacity) + " (5 GiB)", cmdline::Unsigned(args.capacity, 0, UINT64_MAX)});
  // The lower limit of 1 keeps a listing reply from holding no entries, and the upper one fits the
  // int that main casts to.
  table.Add({"--page-size", "N", "how many entries one listing reply of the metadata server holds",
             std::to_string(args.pageSize), cmdline::Unsigned(args.pageSize, 1, 100000)});
  table.Add({"--storage-type", "1|2", "the account's backend: 1 the engine's storage, 2 the Morvane service",
             std::to_string(args.storageType), cmdline::Unsigned(args.storageType, 1, 2)});
  // The limit of 1048576 MiB is 2 to the power of 40 bytes, so the shift to bytes in main cannot
  // overflow. Whether the machine has that much is decided later, in Check.
  table.Add({"--reserve-mib", "N",
             "memory for that much of stored files is set aside and touched before the ports are "
             "printed, so that timing an upload of that size does not count the fake's first page "
             "faults; at most the memory available now",
             "0", cmdline::Unsigned(args.reserveMib, 0, 1 << 20)});
  table.Add({"--demo", "",
             "the account starts with demo folders of pictures, text files and music, and a second Mac "
             "with one settings backup, stored encrypted under its secret key as the client stores them",
             "an empty account", cmdline::Switch(args.demo)});
  table.Add({"--message", "HTML",
             "one unread message for the device, an HTML fragment that the message query answers",
             "no message", cmdline::Text(args.message)});
  table.Add({"--client-version", "VERSION",
             "the update check offers this client version, whose installer (a small package of that "
             "version with no files) is served "
             "at /client/kestrum-cloud_VERSION_amd64.deb",
             "no update offered", cmdline::Text(args.clientVersion)});
  // The limit of 4096 MiB bounds what SeedSyncFile builds in memory; 0 stores no file.
  table.Add({"--sync-file", "MIB",
             "a file of that many MiB of pseudo-random bytes at /Sync/Large file.bin, stored as the client "
             "stores its uploads",
             "none", cmdline::Unsigned(args.syncFileMib, 0, 4096)});
  // Zero, the default, holds nothing. The upper limit fits the int that HoldRequest is given.
  table.Add({"--hold-upload-part", "N",
             "the Nth part of a file that a client uploads to the Morvane service gets no answer until the "
             "program stops, so that the upload stays under way",
             "none", cmdline::Unsigned(args.holdUploadPart, 0, INT32_MAX)});
  // Main looks at the upload hold first, so this one takes effect only when that is 0.
  table.Add({"--hold-download", "N",
             "the Nth file download that a client begins on the Morvane service gets no answer until the "
             "program stops, so that the download stays under way (not with --hold-upload-part)",
             "none", cmdline::Unsigned(args.holdDownload, 0, INT32_MAX)});
  table.Add({"--fail-under", "PATH",
             "every request of a client to the Morvane service on that cloud path or an item below it is "
             "refused with HTTP status 503 (a folder the service cannot list, make or fill)",
             "none", cmdline::Text(args.failUnder)});
  table.Add({"--upload-rate", "BYTES",
             "what a client sends to the storage server, and to the Morvane service, comes in at no more "
             "than this many bytes a second, as over a slow uplink",
             "unlimited", cmdline::Unsigned(args.uploadRate, 0, UINT32_MAX)});
  table.Add({"--request-log", "FILE",
             "append one line per request of the clients to the file (account web API calls with their "
             "status, Morvane operations, frame codes of the binary servers)",
             "no log", cmdline::Text(args.requestLog)});
  table.Add({"--tree-file", "FILE",
             "on SIGUSR1, replace the file with the account's tree: a line per folder (\"<path>/\") and per "
             "file (\"<path>\\t<size>\\t<sha256 of its plaintext>\"), in path order",
             "none", cmdline::Text(args.treeFile)});
  return table;
}

// The memory the kernel says it can give without swapping, in MiB.
uint64_t AvailableMib() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  // A line such as "MemAvailable: 8388608 kB" is read as three words and gives 8192 MiB. The loop
  // relies on this line standing before the huge page counts, whose lines have no unit and would
  // put the words out of step.
  while (meminfo >> key >> kib >> unit)
    if (key == "MemAvailable:") return kib >> 10;
  // Used when the file or its line is missing. The cast comes before the product, so that it is
  // computed in 64 bits: 262144 pages of 4096 bytes give 1024 MiB.
  return (static_cast<uint64_t>(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE)) >> 20;
}

// Applies the rules that a single option's parser cannot decide: one between two options, and one
// that depends on the machine. Refuse leaves the text in the table, where main fetches it with
// Error, so a refusal here ends the program just like a parse error.
bool Check(cmdline::OptionTable& table, Arguments& args) {
  // True when exactly one of the two is given; both or neither pass.
  if (args.morvaneCertificate.empty() != args.morvaneKey.empty()) {
    table.Refuse("--morvane-cert and --morvane-key go together");
    return false;
  }
  // After the test above, a certificate implies a key. Without the pair morvaneTls keeps its
  // default.
  if (!args.morvaneCertificate.empty())
    args.options.morvaneTls = fakecloud::MorvaneTls{args.morvaneCertificate, args.morvaneKey};
  if (const uint64_t available = AvailableMib(); args.reserveMib > available) {
    table.Refuse("--reserve-mib " + std::to_string(args.reserveMib) + ": more than the " +
                 std::to_string(available) + " MiB of memory available");
    return false;
  }
  return true;
}

}  // namespace

// Runs in a fixed order: arguments, signal mask, memory, account content, request log, servers,
// faults, and only then the line with the ports. Whatever a client could notice is thus set up
// before it learns where to connect.
int main(int argc, char** argv) {
  Arguments args;
  cmdline::OptionTable table = Options(args);
  switch (table.Parse(argc, argv)) {
    case cmdline::OptionTable::Outcome::Help:
      std::cout << table.Help();
      return 0;
    case cmdline::OptionTable::Outcome::Refused:
      std::cerr << table.Error() << "\n";
      return 2;
    case cmdline::OptionTable::Outcome::Run:
      break;
  }
  if (!Check(table, args)) {
    std::cerr << table.Error() << "\n";
    return 2;
  }

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // The sets are kept apart because the poll during the reservation may take only stop signals. A
  // SIGUSR1 that arrives early stays pending until the loop at the end.
  sigset_t waitedSignals = stopSignals;
  sigaddset(&waitedSignals, SIGUSR1);
  // Blocking also keeps SIGUSR1 from its default action, which would end the process.
  pthread_sigmask(SIG_BLOCK, &waitedSignals, nullptr);

  const timespec noWait{};
  // Polls with a zero timeout and answers true when a stop signal was waiting. The call takes that
  // signal off the pending set, so a true answer must lead to the exit; the sigwait below would
  // not see the signal again.
  const auto stopPending = [&stopSignals, &noWait] {
    return sigtimedwait(&stopSignals, nullptr, &noWait) > 0;
  };
  // Touching much memory can take a while, so the reservation can be broken off by a stop signal.
  // The program then ends with 0, as after a normal stop, before any server exists.
  if (!fakecloud::BlockPool::Instance().Reserve(args.reserveMib << 20, stopPending)) return 0;

  fakecloud::FakeCloud cloud(static_cast<uint32_t>(args.accountCode), args.loginId);
  for (const std::string& ticket : args.tickets) cloud.Model().AddTicket(ticket);
  // The model gets the exact bytes, while the profile below tells gigabytes rounded up: 5368709120
  // reads as 5, one byte more as 6, and 0 stays 0.
  cloud.Model().SetCapacityBytes(args.capacity);
  cloud.ThrottleUploads(static_cast<uint32_t>(args.uploadRate));
  cloud.Udm().Handler().SetPageSize(static_cast<int>(args.pageSize));
  cloud.Account().Handler().UpdateProfile([&args](fakecloud::AccountProfile& profile) {
    profile.password = args.password;
    profile.storageType = static_cast<int>(args.storageType);
    // The contract tells the capacity in whole gigabytes; a part of one counts as one, so that a
    // small test capacity does not read as none.
    profile.storageCapacity =
        std::to_string((args.capacity >> 30) + ((args.capacity & ((1ull << 30) - 1)) != 0));
    if (!args.message.empty()) {
      profile.messageCount = 1;
      profile.sentence = args.message;
      profile.unreadMsgCount = 1;
    }
    // The address follows the path that the help text names: version 2.0.1 gives
    // /client/kestrum-cloud_2.0.1_amd64.deb.
    if (!args.clientVersion.empty()) {
      profile.clientVersion = args.clientVersion;
      profile.clientUrl = "/client/kestrum-cloud_" + args.clientVersion + "_amd64.deb";
    }
  });
  if (args.demo) {
    cloud.Account().Handler().UpdateProfile([](fakecloud::AccountProfile& profile) {
      fakecloud::AddDemoDevices(profile);
      fakecloud::SetDemoExtensionLists(profile);
    });
    // Files are encrypted under the key of the same profile that clients get to see. A failure
    // returns before the start, so no server has to be stopped.
    if (const auto failure =
            fakecloud::SeedDemoContent(cloud.Model(), cloud.Account().Handler().Profile().secretKey)) {
      std::cerr << "kestrum-fakecloud: " << *failure << "\n";
      return 1;
    }
  }
  if (args.syncFileMib > 0) {
    if (const auto failure =
            SeedSyncFile(cloud.Model(), cloud.Account().Handler().Profile().secretKey, args.syncFileMib)) {
      std::cerr << "kestrum-fakecloud: " << *failure << "\n";
      return 1;
    }
  }
  // Declared after cloud and therefore destroyed before it. It stays empty without --request-log.
  std::optional<fakecloud::RequestLogFile> requestLog;
  if (!args.requestLog.empty()) {
    requestLog.emplace(args.requestLog);
    if (!requestLog->IsOpen()) {
      std::cerr << "kestrum-fakecloud: cannot write the request log " << args.requestLog << "\n";
      return 1;
    }
    // Attached before the start, so that the first request is logged too.
    requestLog->Attach(cloud);
  }
  // Nothing reads the in-memory request log of the program, which may run for long and take gigabytes.
  args.options.keepRequestBytes = false;
  if (!cloud.Start(args.options)) {
    std::cerr << "kestrum-fakecloud: " << cloud.StartFailure() << "\n";
    return 1;
  }
  // Set after the start but before the ports are printed, so a client that waits for that line
  // cannot send a request ahead of the hold.
  if (args.holdUploadPart > 0)
    cloud.Morvane().HoldRequest("upload/part", static_cast<int>(args.holdUploadPart));
  else if (args.holdDownload > 0)
    cloud.Morvane().HoldRequest("download/begin", static_cast<int>(args.holdDownload));
  if (!args.failUnder.empty()) cloud.Morvane().FailUnder(args.failUnder, 503);
  // The endl flushes, so a program reading through a pipe gets the ports at once and can take the
  // line as the sign that the servers listen.
  std::cout << cloud.PortsJson() << std::endl;
  if (args.demo) std::cout << fakecloud::DemoLoginLine(args.loginId, args.password) << std::endl;

  int received = 0;
  // Each SIGUSR1 writes the tree and waits again; a stop signal or a failed wait ends the loop.
  // Without --tree-file the signal is taken and has no effect. Signals of this kind do not queue,
  // so several that arrive during one write lead to a single further write.
  while (sigwait(&waitedSignals, &received) == 0 && received == SIGUSR1)
    if (!args.treeFile.empty()) WriteTreeFile(args.treeFile, cloud);
  // The servers stop before the log is detached, so that the last requests still reach the file.
  cloud.Stop();
  if (requestLog) requestLog->Detach(cloud);
  return 0;
}
