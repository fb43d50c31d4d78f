// Points the kernel's TCP socket table (TcpSocketTable) at fixture tables for the life of the
// object, as on a kernel without the socket-diagnostics query: /proc/net/tcp is a file written
// here holding the given listeners, or absent, or a folder (which reads as no table); there is
// no /proc/net/tcp6. The kernel's table is read again once the object goes.
//
// Thread safety: one object at a time; the reads of every thread see it.
#pragma once

#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TcpSocketTable.h"

namespace kc::testing {

class SocketTableFixture {
 public:
  enum class Table { kMissing, kUnreadable, kRows };

  struct Listener {
    in_addr_t address;  // network order
    unsigned short port;
    uid_t uid;
  };

  // folder: an existing folder of the test's own, where the table is written.
  SocketTableFixture(const std::string& folder, Table table, const std::vector<Listener>& listeners = {}) {
    TcpSocketTable::Sources sources;
    sources.query = false;
    sources.procNetTcp = folder + "/tcp";
    sources.procNetTcp6 = folder + "/tcp6-absent";
    if (table == Table::kUnreadable) ::mkdir(sources.procNetTcp.c_str(), 0700);
    if (table == Table::kRows) Write(sources.procNetTcp, listeners);
    TcpSocketTable::UseSources(sources);
  }
  ~SocketTableFixture() { TcpSocketTable::UseSources({}); }
  SocketTableFixture(const SocketTableFixture&) = delete;
  SocketTableFixture& operator=(const SocketTableFixture&) = delete;

 private:
  // The layout of /proc/net/tcp: each address word's value in memory order, the port's value.
  static void Write(const std::string& path, const std::vector<Listener>& listeners) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return;
    std::fputs(
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n",
        out);
    for (std::size_t slot = 0; slot < listeners.size(); ++slot) {
      const Listener& listener = listeners[slot];
      std::fprintf(
          out, "%4zu: %08X:%04X 00000000:0000 0A 00000000:00000000 00:00000000 00000000 %5u        0 %zu\n",
          slot, listener.address, listener.port, static_cast<unsigned>(listener.uid), 1000 + slot);
    }
    std::fclose(out);
  }
};

}  // namespace kc::testing
