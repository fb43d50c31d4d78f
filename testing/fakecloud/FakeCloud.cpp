#include "FakeCloud.h"

namespace fakecloud {

FakeCloud::FakeCloud(uint32_t accountCode, const std::string& loginId)
    : model_(accountCode, loginId), udm_(model_) {}

FakeCloud::~FakeCloud() { Stop(); }

bool FakeCloud::Start(const FakeCloudOptions& options) {
  if (udm_.Start(options.udmPort)) return true;
  Stop();
  return false;
}

void FakeCloud::Stop() { udm_.Stop(); }

std::string FakeCloud::PortsJson() const { return "{\"udm\":" + std::to_string(udm_.Port()) + "}"; }

}  // namespace fakecloud
