// Helpers of the writer and program tests: a scratch directory, whole-file
// reading, golden-file comparison, and a console input that never blocks.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace varn::test_support {

namespace fs = std::filesystem;

// Makes `dir` the current directory for its lifetime.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~InDirectory() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// A fresh directory below the system's temporary directory, removed again
// at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("varn_") + (info ? info->test_suite_name() : "t") + "_" +
                       (info ? info->name() : "t");
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // Several scratch directories of one test each get their own path.
    static int serial = 0;
    path_ = fs::temp_directory_path() /
            (name + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Golden files live in tests/frontend/golden/.  They are rewritten only when
// the environment variable VARN_REGENERATE_GOLDEN is 1; a normal run compares
// and never writes them.
inline bool regenerating_golden() {
  const char* v = std::getenv("VARN_REGENERATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

inline std::string golden_path(const std::string& name) {
  return std::string(VARN_SOURCE_DIR) + "/tests/frontend/golden/" + name;
}

// Compares `actual` with the golden file byte for byte; reports the first
// differing line.  In regeneration mode writes the golden file instead.
inline void expect_matches_golden(const std::string& actual, const std::string& name) {
  const std::string path = golden_path(name);
  if (regenerating_golden()) {
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, actual);
    std::cout << "regenerated " << path << "\n";
    return;
  }
  ASSERT_TRUE(fs::exists(path)) << "missing golden file " << path
                                << " (regenerate with VARN_REGENERATE_GOLDEN=1)";
  const std::string expected = read_file(path);
  if (actual == expected) return;
  const auto a = lines_of(actual), e = lines_of(expected);
  std::size_t i = 0;
  while (i < a.size() && i < e.size() && a[i] == e[i]) ++i;
  ADD_FAILURE() << name << " differs from its golden file at line " << i + 1 << "\n  actual:   ["
                << (i < a.size() ? a[i] : "<end>") << "]\n  expected: ["
                << (i < e.size() ? e[i] : "<end>") << "]";
}

// Pauses read the console: make every read see the end of input at once.
inline void console_input_from_null() { ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr); }

}  // namespace varn::test_support
