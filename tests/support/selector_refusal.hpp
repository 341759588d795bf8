// Selectors that the combination table accepts but with which the
// processing could only end in an error: input lines that hold one, and the
// check that a program stops on it at validation with a block naming the
// keyword, exits non-zero and leaves no output file and no report file.
// Shared by the tests of both programs (they share the reader).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/parameter_record.hpp"
#include "support/program_run.hpp"
#include "support/writer_test_util.hpp"

namespace varn::test_support {

// A small line of two Z stations of four gates by a fixed loop; `changes`
// replaces keyword values of the parameter record.
inline std::string line_with(const std::map<std::string, std::string>& changes) {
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
  std::map<std::string, std::string> changes;
  const char* line;  // the keyword line of the block
};

inline void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

inline const RefusalCase kRefusals[] = {
    {"SourceMappingWithoutX",
     {{"IMODE", "12"}},
     " NCX must be 1 or -1 with IMODE = 12 (the in-line component); read as           0"},
    {"InLineFromYRecords",
     {{"IMODE", "1"}, {"NCY", "1"}},
     " NCX must be 1 with IMODE = 1 (the in-line X records); read as           0"},
    {"InLineWithNcyMinus1",
     {{"IMODE", "1"}, {"NCX", "1"}, {"NCY", "-1"}},
     " NCY must be 0 with IMODE = 1 (no Y component in the in-line fits); read as          -1"},
    {"QuasiBOfCoincidentLoops",
     {{"IMODE", "20"}, {"IDAT", "-3"}, {"ISURV", "4"}},
     " ISURV must be 1, 2 or 3 with IMODE = 20 (no quasi-B of coincident loops); read as"
     "           4"},
    {"DbdtAndQuasiBOfCoincidentLoops",
     {{"IMODE", "22"}, {"ISURV", "4"}},
     " ISURV must be 1, 2 or 3 with IMODE = 22 (no quasi-B of coincident loops); read as"
     "           4"},
    {"TwoPointDifferenceNcy3",
     {{"IMODE", "4"}, {"IDAT", "-2"}, {"NCY", "3"}, {"XOFF", "50"}, {"YOFF", "0"}},
     " NCY must be -1, 0 or 1 with IMODE = 4; read as           3"},
    {"UnknownSharpening",
     {{"SHARPEN", "5"}},
     " SHARPEN must be 1, 2 or 11 (or 0 for none); read as           5"},
};

inline void expect_refused(const std::string& program, const RefusalCase& c) {
  namespace fs = std::filesystem;
  ScratchDir dir;
  write_file(dir / "line.txt", line_with(c.changes));
  test_support::ProgramCall call;
  call.program = program;
  call.dir = dir.path();
  call.args = {"line.txt", "out.xyz"};
  call.console_input = "\n\n\n\n";
  call.guarded_files = {"line.txt"};
  const test_support::ProgramRun r = test_support::run_program(call);
  EXPECT_EQ(r.exit_status, 1) << c.name << "\n" << r.out << r.err;
  EXPECT_NE(r.out.find(" >>>>> ERROR - Invalid parameter value on input file\n      " +
                       std::string(c.line) + "\n"),
            std::string::npos)
      << c.name << "\n" << r.out;
  EXPECT_NE(r.out.find(" Stopped on error - invalid parameter value\n"), std::string::npos)
      << c.name;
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
