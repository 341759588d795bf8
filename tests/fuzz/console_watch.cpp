#include "fuzz/console_watch.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace varn::fuzz {

ConsoleWatch::ConsoleWatch() {
  flush_all();
  char name[] = "/tmp/varn_console_watch_XXXXXX";
  sink_ = mkstemp(name);
  if (sink_ < 0) std::abort();
  unlink(name);
  saved_out_ = dup(1);
  saved_err_ = dup(2);
  if (saved_out_ < 0 || saved_err_ < 0 || dup2(sink_, 1) < 0 || dup2(sink_, 2) < 0) std::abort();
}

ConsoleWatch::~ConsoleWatch() {
  flush_all();
  dup2(saved_out_, 1);
  dup2(saved_err_, 2);
  close(saved_out_);
  close(saved_err_);
  close(sink_);
}

void ConsoleWatch::flush_all() {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);
}

std::string ConsoleWatch::written() {
  flush_all();
  const off_t end = lseek(sink_, 0, SEEK_END);
  if (end <= 0) return {};
  std::string text(static_cast<std::size_t>(std::min<off_t>(end, 400)), '\0');
  const ssize_t got = pread(sink_, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

}  // namespace varn::fuzz
