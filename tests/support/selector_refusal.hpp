// A selector that the combination table accepts but with which the
// processing could only end in an error, refused by a whole program: the run
// stops at validation with the block of an invalid parameter value, exits
// non-zero and leaves no output file and no report file.  Every refusal and
// its message is checked where the checks are made
// (tests/frontend/shared/test_param_check.cpp); the program tests show,
// one refusal each, that a refusal reaches the console and the exit status
// through the program's reader.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/parameter_record.hpp"
#include "support/program_run.hpp"
#include "support/writer_test_util.hpp"

namespace varn::test_support {

// A small line of two Z stations of four gates by a fixed loop; `changes`
// replaces keyword values of the parameter record.
inline std::string line_with(const ParameterValues& changes) {
  std::string text = "Line with a selector the processing cannot serve\nignored line\n";
  text += parameter_record(parameter_values(4, changes));
  text += "\nTIMES(ms)= 0.1 0.2 0.4 0.8\nWIDTHS(ms)= 0.05 0.1 0.2 0.4\n";
  text += "LV1X LV2X LV3X LV4X LV1Y LV2Y LV3Y LV4Y LV1Z LV2Z LV3Z LV4Z RXX RXY RXZ CMP NCH "
          "CH1 CH2 CH3 CH4\n";
  for (const char* rx : {"1150", "1250"}) {
    text += "1000 1400 1400 1000 2000 2000 2400 2400 0 0 0 0 ";
    text += std::string(rx) + " 2200 0 Z 4 400 150 50 15\n";
  }
  return text;
}

struct RefusalCase {
  const char* name;
  ParameterValues changes;  // of the line's parameter record
  const char* keyword;      // the keyword the block names
  const char* says = "";    // a text the keyword's line holds
};

inline void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Runs `program` on the line of `c` and expects the refusal: the block
//
//    ------------------------------------------------------
//    >>>>> ERROR - Invalid parameter value on input file
//          <keyword> must be ...; read as <value>
//    ------------------------------------------------------
//
//    Stopped on error - invalid parameter value
//
// on the console (the stop's pause follows), exit status 1, the input as it
// was and nothing written.
inline void expect_refused(const std::string& program, const RefusalCase& c) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  write_file(dir / "line.txt", line_with(c.changes));
  ProgramCall call;
  call.program = program;
  call.dir = dir.path();
  call.args = {"line.txt", "out.xyz"};
  call.console_input = "\n\n\n\n";
  call.guarded_files = {"line.txt"};
  const ProgramRun r = run_program(call);
  EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.out << r.err;

  const std::string dashes = " ------------------------------------------------------\n";
  const std::string head = dashes + " >>>>> ERROR - Invalid parameter value on input file\n" +
                           "       " + c.keyword + " must be ";
  const std::size_t at = r.out.find(head);
  ASSERT_NE(at, std::string::npos) << c.name << "\n" << r.out;
  const std::size_t line_end = r.out.find('\n', at + head.size());
  ASSERT_NE(line_end, std::string::npos) << c.name << "\n" << r.out;
  const std::string line = r.out.substr(at + dashes.size(), line_end - at - dashes.size());
  EXPECT_NE(line.find(c.says), std::string::npos) << c.name << "\n" << line;
  const std::string tail = dashes + "\n Stopped on error - invalid parameter value\n";
  EXPECT_EQ(r.out.substr(line_end + 1, tail.size()), tail) << c.name << "\n" << r.out;

  EXPECT_FALSE(r.guarded_file_changed) << c.name;
  // Nothing written: no result file, no report file.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name != ".io" && name != "line.txt") left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << c.name << ": " << (left.empty() ? "" : left.front());
}

}  // namespace varn::test_support
