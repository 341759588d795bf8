// Writes the seed corpus of the fuzz targets:
//   make_fuzz_seeds <corpus folder>
// writes <corpus folder>/varn_dll/seed_* and <corpus folder>/reader/seed_*.
// The committed corpus is tests/fuzz/corpus; rerun this after a change of
// the decoder or of the seeds (the replay test says when).
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/seeds.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root(argv[1]);
  const auto write = [&](const char* target, const std::vector<varn::fuzz::Seed>& seeds) {
    fs::create_directories(root / target);
    for (const auto& s : seeds) {
      std::ofstream out(root / target / s.name, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(s.bytes.data()),
                static_cast<std::streamsize>(s.bytes.size()));
    }
    std::printf("%zu seeds in %s\n", seeds.size(), (root / target).c_str());
  };
  write("varn_dll", varn::fuzz::varn_dll_seeds());
  write("reader", varn::fuzz::reader_seeds());
  return 0;
}
