// Every seed of tests/fuzz/corpus/<target>/ through its target once: an input the fuzzer once
// handled must never crash, hang or leave files behind after a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"

namespace kvl::fuzz {

void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

namespace {

const std::filesystem::path kCorpus = KVL_FUZZ_CORPUS;
constexpr uintmax_t kLargestSeed = 128 * 1024;

std::vector<std::filesystem::path> Seeds(const std::string& target) {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path folder = kCorpus / target;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EverySeedRunsThroughItsTarget) {
  for (const std::filesystem::path& seed : Seeds(GetParam().name)) {
    SCOPED_TRACE(seed.string());
    std::ifstream in(seed, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), std::filesystem::file_size(seed));
    // Never a null pointer, even for an empty seed, as under libFuzzer.
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    EXPECT_EQ(GetParam().run(copy.get(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, testing::ValuesIn(Targets()),
                         [](const testing::TestParamInfo<Target>& info) { return info.param.name; });

// A misnamed folder would silently never be replayed; a large seed would slow every fuzzing run.
TEST(CorpusFolders, NameTargetsAndHoldSmallSeeds) {
  std::set<std::string> names;
  for (const Target& t : Targets()) names.insert(t.name);
  ASSERT_TRUE(std::filesystem::is_directory(kCorpus));
  for (const auto& folder : std::filesystem::directory_iterator(kCorpus)) {
    const std::string name = folder.path().filename().string();
    EXPECT_TRUE(folder.is_directory() && names.count(name)) << name << " is not the corpus folder of a fuzz target";
    if (!folder.is_directory()) continue;
    for (const std::filesystem::path& seed : Seeds(name))
      EXPECT_LE(std::filesystem::file_size(seed), kLargestSeed) << seed;
  }
}

}  // namespace
}  // namespace kvl::fuzz
