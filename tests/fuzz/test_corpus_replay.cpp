// Replay of the fuzz corpus in the ordinary build: every committed input of
// both targets runs through the same checks as under libFuzzer, so a fault a
// fuzzing run once found stays found on every test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/reader_input.hpp"
#include "fuzz/seeds.hpp"
#include "fuzz/varn_dll_input.hpp"

namespace varn::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(VARN_SOURCE_DIR) / "tests" / "fuzz" / "corpus";

std::vector<std::uint8_t> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> files_in(const char* target) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kCorpus / target)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string test_name(const std::string& file) {
  std::string n = file;
  for (char& c : n) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return n;
}

class VarnDllCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(VarnDllCorpus, InputPassesEveryCheck) {
  const auto bytes = bytes_of(kCorpus / "varn_dll" / GetParam());
  EXPECT_EQ(run_varn_dll_input(bytes.data(), bytes.size()), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, VarnDllCorpus, ::testing::ValuesIn(files_in("varn_dll")),
                         [](const auto& info) { return test_name(info.param); });

class ReaderCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(ReaderCorpus, InputPassesEveryCheck) {
  const auto bytes = bytes_of(kCorpus / "reader" / GetParam());
  EXPECT_EQ(run_reader_input(bytes.data(), bytes.size()), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, ReaderCorpus, ::testing::ValuesIn(files_in("reader")),
                         [](const auto& info) { return test_name(info.param); });

// The committed seeds are what the seed list and the decoder make today, so
// each seed still reaches the path or case its name promises.
TEST(FuzzSeeds, CommittedSeedsMatchTheSeedList) {
  for (const auto& [target, seeds] :
       {std::pair{"varn_dll", varn_dll_seeds()}, std::pair{"reader", reader_seeds()}}) {
    for (const Seed& s : seeds) {
      const fs::path p = kCorpus / target / s.name;
      ASSERT_TRUE(fs::exists(p)) << p << " is missing: run make_fuzz_seeds tests/fuzz/corpus";
      EXPECT_TRUE(bytes_of(p) == s.bytes)
          << p << " differs from its seed: run make_fuzz_seeds tests/fuzz/corpus";
    }
  }
}

}  // namespace
}  // namespace varn::fuzz
