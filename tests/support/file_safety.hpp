// What both programs must do with the files around a run: refuse names that
// would make two files of the run one file, and leave every file as it was
// when a run fails.  The cases are shared by the program tests of
// VARN4_v5 and Varn_interface_INTEL; each adds what its program reports.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/parameter_record.hpp"
#include "support/writer_test_util.hpp"

namespace varn::test_support {

inline std::string example_line_text() {
  return read_file(std::string(VARN_SOURCE_DIR) + "/examples/example_line.txt");
}

// The example line (21 fixed-loop Z stations of dB/dt, IMODE 2) with values
// of its parameter record replaced by `changes` (a keyword it lacks is
// added).  With IMODE 0 each Z record is followed by an X record of the same
// values, so that the line reads as a total-field line.
inline std::string example_line_with(const ParameterValues& changes) {
  const std::vector<std::string> lines = lines_of(example_line_text());
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (i == 2) {  // the parameter record
      ParameterValues left = changes;
      std::string record;
      for (const std::string& word : words_of(line)) {
        const std::string key = word.substr(0, word.find('='));
        const auto it = left.find(key);
        record += (it == left.end() ? word : key + "=" + it->second) + " ";
        if (it != left.end()) left.erase(it);
      }
      line = record + parameter_record(left);
    }
    text += line + "\n";
    const auto w = words_of(line);
    const auto imode = changes.find("IMODE");
    if (imode != changes.end() && imode->second == "0" && w.size() > 16 && w[15] == "Z") {
      std::string x;
      for (std::size_t k = 0; k < w.size(); ++k) x += (k == 15 ? std::string("X") : w[k]) + " ";
      text += x + "\n";
    }
  }
  return text;
}

// The example line with every channel value far below CUTOFF: no channel
// survives, no station has a sounding (error 88, no solutions).
inline std::string quiet_example_line() {
  std::string quiet;
  for (const auto& line : lines_of(example_line_text())) {
    const auto w = words_of(line);
    if (w.size() > 17 && w[15] == "Z") {
      for (std::size_t i = 0; i < w.size(); ++i) quiet.append(i < 17 ? w[i] : "1e-12").append(" ");
      quiet += "\n";
    } else {
      quiet.append(line).append("\n");
    }
  }
  return quiet;
}

// Names of a run that make two of its files one file: the run is refused
// before anything is created or removed, and the refusal names both.
struct NameClashCase {
  const char* name;
  const char* input;       // the input file (the example line, changed)
  const char* output;      // the output name on the command line
  ParameterValues changes;
  const char* hard_link;   // another name of the input made first, or nullptr
  const char* first;       // the refusal's two lines naming the files
  const char* second;
  bool report_file;        // one of the two is a report file
};

inline const std::vector<NameClashCase>& name_clash_cases() {
  static const std::vector<NameClashCase> cases = {
      {"output_is_input", "line.txt", "line.txt", {}, nullptr,
       "input file : \"line.txt\"", "main output file : \"line.txt\"", false},
      {"output_is_input_by_another_path", "line.txt", "./line.txt", {}, nullptr,
       "input file : \"line.txt\"", "main output file : \"./line.txt\"", false},
      {"output_is_a_hard_link_of_the_input", "line.txt", "other.txt", {}, "other.txt",
       "input file : \"line.txt\"", "main output file : \"other.txt\"", false},
      {"column_file_is_input", "out.xyz.CDI", "out.xyz", {}, nullptr,
       "input file : \"out.xyz.CDI\"", "column file : \"out.xyz.CDI\"", false},
      // Report files, which both programs delete at start-up.
      {"input_is_the_error_report", "VARN.ERR", "out.xyz", {}, nullptr,
       "input file : \"VARN.ERR\"", "error report file : \"VARN.ERR\"", true},
      {"input_is_the_warning_report", "VARN.INFO", "out.xyz", {}, nullptr,
       "input file : \"VARN.INFO\"", "warning report file : \"VARN.INFO\"", true},
      {"output_is_the_error_report", "line.txt", "VARN.ERR", {}, nullptr,
       "main output file : \"VARN.ERR\"", "error report file : \"VARN.ERR\"", true},
      // Trace files of the processing, by mode.
      {"input_is_the_sharpening_trace", "fort.19", "out.xyz", {{"SHARPEN", "2"}, {"NUM_SPLIT", "4"}},
       nullptr, "input file : \"fort.19\"", "trace file : \"fort.19\"", false},
      {"input_is_the_alternative_sharpening_trace", "fort.19", "out.xyz", {{"SHARPEN", "11"}},
       nullptr, "input file : \"fort.19\"", "trace file : \"fort.19\"", false},
      {"input_is_the_total_field_trace", "fort.901", "out.xyz", {{"IMODE", "0"}, {"NCX", "1"}},
       nullptr, "input file : \"fort.901\"", "trace file : \"fort.901\"", false},
      {"output_is_the_sharpening_trace", "line.txt", "fort.19", {{"SHARPEN", "2"}, {"NUM_SPLIT", "4"}},
       nullptr, "main output file : \"fort.19\"", "trace file : \"fort.19\"", false},
      // Source mapping: its result files and the dumps of IMODE -12.
      {"input_is_a_dump", "DUMP_Hilbert_in.txt", "out.xyz", {{"IMODE", "-12"}, {"NCX", "1"}},
       nullptr, "input file : \"DUMP_Hilbert_in.txt\"", "dump file : \"DUMP_Hilbert_in.txt\"", false},
      {"input_is_the_other_dump", "DUMP_Hilbert_out.txt", "out.xyz", {{"IMODE", "-12"}, {"NCX", "1"}},
       nullptr, "input file : \"DUMP_Hilbert_out.txt\"", "dump file : \"DUMP_Hilbert_out.txt\"",
       false},
      {"input_is_the_source_file", "out.SRC", "out.xyz", {{"IMODE", "12"}, {"NCX", "1"}}, nullptr,
       "input file : \"out.SRC\"", "source file : \"out.SRC\"", false},
      {"input_is_the_section_file", "out.2DC", "./out.v2.xyz", {{"IMODE", "12"}, {"NCX", "1"}},
       nullptr, "input file : \"out.2DC\"", "section file : \"./out.2DC\"", false},
      {"main_file_is_the_source_file", "line.txt", "a.SRC", {{"IMODE", "12"}, {"NCX", "1"}}, nullptr,
       "main output file : \"a.SRC\"", "source file : \"a.SRC\"", false},
  };
  return cases;
}

// What a folder holds, recursively: each file with its content, each link
// with its target (never followed).  The console files of a program run
// (.io) and the report files, which a run writes as its own, are left out.
inline std::map<std::string, std::string> folder_state(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> state;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(dir).string();
    if (name == ".io" || name.rfind(".io/", 0) == 0 || name == "VARN.ERR" || name == "VARN.INFO") {
      if (name == ".io") it.disable_recursion_pending();
      continue;
    }
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      state[name] = "link to " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      state[name] = "folder";
    } else {
      state[name] = "file: " + read_file(it->path().string());
    }
  }
  return state;
}

}  // namespace varn::test_support
