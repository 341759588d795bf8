// Scratch folders for the tests of the numbered outputs and the staged
// result files: each test runs in a fresh temporary directory, with every
// unit abandoned before and after.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "fortio/numbered_output.hpp"

namespace varn::fortio::test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class NumberedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests of the same process may have left units open (the
    // processing writes its trace to numbered outputs).
    abandon_all_units();
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "varn_units_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
  }
  void TearDown() override {
    abandon_all_units();
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  fs::path previous_;
  fs::path dir_;
};

// Lines of text enough to overflow any stream buffer.
inline constexpr int kManyLines = 20000;
inline const std::string kRecord(100, 'x');

// Entries of the current directory: "name" for a file, "name -> target" for
// a link.
inline std::set<std::string> entries() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    if (fs::is_symlink(e.symlink_status())) name += " -> " + fs::read_symlink(e.path()).string();
    names.insert(name);
  }
  return names;
}

}  // namespace varn::fortio::test
