// Numbered outputs: a table of the files open on unit numbers, with standard
// output and standard error behind 6 and 0 and a default file "fort.<n>" for
// any other number written before a file was opened on it.
//
// Lines go through std::cout and std::cerr (not the C streams), so that they
// keep their order with the console programs' other output.  Files stay open
// until closed and are flushed when closed (or at the end of the process).
// A failure to open or write a file loses that text and nothing else: the
// processing writes its trace text here and must not fail because of it.
#include "fortio/numbered_output.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <system_error>

namespace varn::fortio {
namespace {

struct OpenFile {
  std::filesystem::path path;  // absolute, so that close_unit finds it after a chdir
  std::ofstream stream;
};

std::map<int, OpenFile>& open_files() {
  static std::map<int, OpenFile> files;
  return files;
}

// Default files created by this process: a later write after a close appends
// to it instead of starting it again.
std::set<std::filesystem::path>& created_default_files() {
  static std::set<std::filesystem::path> paths;
  return paths;
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute;
}

OpenFile* open_file(int unit, const std::filesystem::path& path, std::ios::openmode mode) {
  OpenFile file{absolute_path(path), std::ofstream(path, std::ios::out | mode)};
  if (!file.stream.is_open()) return nullptr;
  return &(open_files()[unit] = std::move(file));
}

// The default file of a unit written before anything was opened on it:
// "fort.<unit>" in the current directory, started on its first write in the
// process and appended to from then on.
OpenFile* open_default_file(int unit) {
  const std::filesystem::path path = absolute_path("fort." + std::to_string(unit));
  const bool created = created_default_files().count(path) != 0;
  OpenFile* file = open_file(unit, path, created ? std::ios::app : std::ios::trunc);
  if (file != nullptr) created_default_files().insert(path);
  return file;
}

}  // namespace

void write_line(int unit, std::string_view text) {
  auto& files = open_files();
  OpenFile* file = nullptr;
  if (const auto it = files.find(unit); it != files.end()) {
    file = &it->second;
  } else if (unit == 6) {
    std::cout << text << '\n';
    return;
  } else if (unit == 0) {
    std::cerr << text << '\n';
    return;
  } else {
    file = open_default_file(unit);
  }
  if (file != nullptr) file->stream << text << '\n';
}

bool open_unit(int unit, const std::string& path) {
  close_unit(unit);
  return open_file(unit, path, std::ios::trunc) != nullptr;
}

void close_unit(int unit, bool delete_file) {
  auto& files = open_files();
  const auto it = files.find(unit);
  if (it == files.end()) return;
  it->second.stream.close();
  if (delete_file) {
    std::error_code ec;
    std::filesystem::remove(it->second.path, ec);
  }
  files.erase(it);
}

void close_all_units() {
  auto& files = open_files();
  for (auto& entry : files) entry.second.stream.close();
  files.clear();
}

}  // namespace varn::fortio
