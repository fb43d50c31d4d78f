// What a failed API call's result code means to someone running the demo or the benchmark
// against kestrum-fakecloud, with the likely cause where there is one.
//
// Thread safety: a pure function.
#pragma once

#include <string>

namespace kc_demo {

std::string ResultMeaning(int ret);

}  // namespace kc_demo
