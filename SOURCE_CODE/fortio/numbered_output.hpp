// Numbered outputs (units).  Unit 6 is standard output and unit 0 standard
// error; a program opens files on other numbers.  Text written to a number on
// which no file was opened goes to a default file "fort.<n>" in the current
// directory, created (or started again) on the first write of the process and
// appended to by every later write, also after a close_unit.  The processing
// writes its trace text this way (units 2, 19, 901); it never opens a named
// file.  Lines to 6 and 0 go through std::cout and std::cerr.  A file that
// cannot be opened loses the text written to it; nothing throws.  Not
// thread-safe: the system writes from one thread.
#pragma once

#include <string>
#include <string_view>

namespace varn::fortio {

// Writes one record (text + newline) to `unit`.
void write_line(int unit, std::string_view text);

// Opens `path` on `unit` for writing (created, or truncated when it exists).
// Returns false when the file cannot be opened.
bool open_unit(int unit, const std::string& path);

// Closes `unit`; with delete_file the file is removed after closing.  Closing
// a unit with nothing open does nothing.
void close_unit(int unit, bool delete_file = false);

// Flushes and closes every open unit (end of run).
void close_all_units();

}  // namespace varn::fortio
