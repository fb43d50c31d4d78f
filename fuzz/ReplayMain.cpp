// The main of a fuzz target built without libFuzzer: runs the target's entry point once on every
// file named on the command line and on every file of every folder named there, in name order.
// CTest runs it over the target's corpus, so each input ever saved there is tried again by every
// build, whatever the compiler.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional, as with libFuzzer: the target's set-up before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
// Optional: ends what the target started (threads above all) after the last input, before the
// process's static objects are destroyed.
extern "C" void FuzzTargetFinish() __attribute__((weak));

namespace {

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> inputs;
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
  } else if (std::filesystem::is_regular_file(path)) {
    inputs.push_back(path);
  }
  return inputs;
}

// The input in a buffer of exactly its size, so that a sanitizer sees a read past its end.
void Run(const std::filesystem::path& input) {
  std::ifstream file(input, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto buffer = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  LLVMFuzzerTestOneInput(buffer.get(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  std::size_t runs = 0;
  for (int i = 1; i < argc; ++i) {
    for (const auto& input : InputsOf(argv[i])) {
      std::fprintf(stderr, "Running %s\n", input.c_str());
      Run(input);
      ++runs;
    }
  }
  std::fprintf(stderr, "Ran %zu inputs\n", runs);
  if (FuzzTargetFinish) FuzzTargetFinish();
  // A corpus folder that went missing must not pass for a clean run.
  return runs > 0 ? 0 : 1;
}
