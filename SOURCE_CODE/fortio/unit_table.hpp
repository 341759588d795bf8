// The table of numbered outputs: which file is open on which unit number.
// It is the one state that the units (numbered_output.cpp) and the staged
// result files (staged_files.cpp) share; nothing outside fortio includes
// this header.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "fortio/numbered_output.hpp"

namespace varn::fortio::detail {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct OpenFile {
  std::string name;            // as opened, for the messages
  std::filesystem::path path;  // absolute, so that close_unit finds it after a chdir
  UnitKind kind = UnitKind::Checked;
  std::unique_ptr<std::FILE, CloseFile> stream;
  bool result = false;         // opened by open_staged_unit (staged, or a device written directly)
};

// The open files by unit number.  Not thread-safe: the programs write from
// one thread.
std::map<int, OpenFile>& open_files();

// `path` made absolute; unchanged when that fails.
std::filesystem::path absolute_path(const std::filesystem::path& path);

// The errno of a failed stdio call; a failure that set none is an I/O error.
int failure_errno();

// Opens `name` with fopen `mode` and enters it on `unit` (a file already
// there must have been closed).  Returns null, with errno as the open left
// it, when the file cannot be opened.
OpenFile* open_file(int unit, const std::string& name, UnitKind kind, const char* mode);

// Flushes and closes the file; returns 0 or the errno of the first failure.
// A write that failed earlier (also one through a flush of all C streams)
// leaves the stream's error flag, which counts as a failure here.
int flush_and_close(OpenFile& file);

// Whether the file at `path` is one a written file may be removed as: a
// regular file, or a link that leads to a regular file or to nothing.  Never
// a device, a FIFO or a directory, nor a link to one.
bool removable_file(const std::filesystem::path& path);

// Told by the units when a result unit has been closed and taken off the
// table: by close_unit (`delete_file` as given), or after a write to it
// failed (false).  `write_error` is the errno of the write or close that
// failed, 0 when the file is whole: a staged file that failed is never put
// in place.  Defined with the staged files.
void result_unit_closed(int unit, bool delete_file, int write_error);

// The name of the first staged file neither put in place nor discarded;
// empty when there is none.  Defined with the staged files.
std::string first_unplaced_result();

}  // namespace varn::fortio::detail
