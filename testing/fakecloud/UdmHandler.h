// The metadata server's answers: one whole request frame in, the reply frame (if any) out,
// worked against the shared account model. Checks the frame's check field, the login token
// and the request's signature before it touches the model. Not thread-safe by itself; the
// server calls it from its one I/O thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "AccountModel.h"
#include "WireBytes.h"

namespace fakecloud {

// Result recorded for a request that gets no reply.
constexpr int kNoReply = 1;

struct UdmOutcome {
  std::optional<std::vector<uint8_t>> reply;
  int result = kNoReply;  // the reply's ret, or kNoReply
};

class UdmHandler {
 public:
  static constexpr int kDefaultPageSize = 100;
  // Results of the token and signature checks.
  static constexpr int kBadSnack = -926;
  static constexpr int kBadSignature = -924;

  explicit UdmHandler(AccountModel& model) : model_(model) {}

  UdmOutcome Handle(const std::vector<uint8_t>& frame);
  // A reply of the request's normal length with ret set and every other field zero: what a
  // refused request gets, and the whole reply of requests that return nothing else.
  static std::vector<uint8_t> BareReply(uint16_t requestCode, uint32_t key, int32_t ret);

  // Entries per listing page when the request asks for no limit (limit 0).
  void SetPageSize(int entries) { pageSize_ = entries; }
  // The value the session refresh reports; raising it tells the client to drop its cache.
  void SetRefreshTime(uint32_t time) { refreshTime_ = time; }
  uint32_t RefreshTime() const { return refreshTime_; }

 private:
  int Verify(const WireReader& request, const std::string& fields) const;
  std::vector<uint8_t> Select(const WireReader& request, uint32_t key);
  std::vector<uint8_t> BinSelect(const WireReader& request, uint32_t key);
  std::vector<uint8_t> Dispatch(uint16_t code, const WireReader& request, uint32_t key);

  AccountModel& model_;
  std::atomic<int> pageSize_{kDefaultPageSize};
  std::atomic<uint32_t> refreshTime_{1};
};

}  // namespace fakecloud
