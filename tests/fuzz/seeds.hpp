// The seed corpus of the fuzz targets: named inputs that start the search
// from every processing path and hold the hostile-input cases found before.
// tools/make_fuzz_seeds writes them to tests/fuzz/corpus/; the replay test
// checks that the committed files still equal them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varn::fuzz {

struct Seed {
  std::string name;  // file name in the corpus folder
  std::vector<std::uint8_t> bytes;
};

std::vector<Seed> varn_dll_seeds();
std::vector<Seed> reader_seeds();

}  // namespace varn::fuzz
