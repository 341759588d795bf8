// Start-up of the standalone program VARN4_v5: build stamp, storage, banner,
// and the command line that names the files of the run (whose names,
// identities and checks are frontend/shared/run_files.hpp).
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/line_data.hpp"
#include "frontend/shared/run_files.hpp"

namespace varn::frontend {

// File names of the run without command-line arguments.
inline constexpr std::string_view kDefaultInputName = "VARN4in.txt";
inline constexpr std::string_view kDefaultOutputName = "VARN4out.txt";

inline constexpr int IERR_BAD_COMMAND_LINE = 18;

// Date and time at which the program was built, as "Mar 14 2022" (a one-digit
// day is padded with a blank: "Mar  4 2022") and "16:25:36".
void GETCOMPILEDATETIME(std::string& COMPILEDATECHAR, std::string& COMPILETIMECHAR);

// CPU time (user plus system) the process has used so far, in seconds.
float cpu_seconds();

// Station data all NULL; critical times, mode vector and times zero; IERR
// and NCSFAIL 0.
void initialise_storage(LineData& line);

// The start banner on standard output.
void write_banner(std::string_view version_text, int version_number,
                  std::string_view COMPILEDATECHAR, std::string_view COMPILETIMECHAR);

// The command that started the program: its words joined by one blank, cut to
// 256 characters.
std::string command_line(int argc, const char* const* argv);

// Two command-line arguments: takes them whole as the input and output names,
// echoes them on the console, and stops the run (after a pause) when the
// input file does not exist; the report files of an earlier run are deleted
// then.
void take_command_line_names(const std::vector<std::string>& args, RunFiles& files);

// Resolves the input and output names from `args` (the arguments after the
// program name), checks them (check_run_names), and opens the input file and
// the four result units (21 main, 22 ".FLA", 23 ".ARR", 20 ".CDI").  Returns
// 0 when all are open.
//
// Returns 18 (the caller then reports it through ERRORTRAP, which ends the
// run) after writing the console block and pausing, when the command line
// has one or more than two arguments, or when two files of the run would be
// one file (check_run_names); nothing of the run has been created then.
// When one of those two is a report file, the run stops instead (exit
// status 1): a report of the refusal would write over the other.  Stops the
// run when the input file does not exist or a file cannot be opened.
int open_run_files(const std::vector<std::string>& args, std::string_view COMMANDLINE,
                   RunFiles& files, std::ifstream& input);

}  // namespace varn::frontend
