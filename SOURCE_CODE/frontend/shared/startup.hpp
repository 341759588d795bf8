// Start-up of the standalone program VARN4_v5: build stamp, storage, report
// files of an earlier run, banner, command line and the files of the run.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fortio/numbered_output.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/run_file_list.hpp"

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

// Deletes "VARN.ERR" and "VARN.INFO" left in the current directory by an
// earlier run; a missing file is no error.  The programs call it once the
// run's names are known and checked (check_run_names), so that it never
// deletes a file the user named; a run that stops before it has usable
// names (a refused command line, a missing input) calls it then.
void delete_old_reports();

// The start banner on standard output.
void write_banner(std::string_view version_text, int version_number,
                  std::string_view COMPILEDATECHAR, std::string_view COMPILETIMECHAR);

// The files of the run as named on the command line (or by default).
struct RunFiles {
  std::string COMMANDLINE;      // the whole command, cut to 256 characters
  int NARGS = 0;                // arguments after the program name
  std::string USERFILENAME;     // input file
  std::string USERFILENAMEOUT;  // main output file; ".FLA", ".ARR", ".CDI" are appended
};

// The command that started the program: its words joined by one blank, cut to
// 256 characters.
std::string command_line(int argc, const char* const* argv);

// Names of the files an output name stands for: the name itself, then the
// name followed by ".FLA", ".ARR" and ".CDI".
std::vector<std::string> output_names(const std::string& USERFILENAMEOUT);

// True when something exists under `name` (a link is followed: a link to
// nothing is no file); a name that cannot be examined counts as missing.
bool file_exists(const std::string& name);

// True when something has the name `name`, a link to nothing included.
bool name_taken(const std::string& name);

// True when a and b name the same file: the same existing file (also through
// another path, a link or a hard link), or, where nothing exists yet, the
// same path once the links among its folders are followed ("out.SRC" and
// "./out.SRC").
bool same_file(const std::string& a, const std::string& b);

// Before anything of the run is created or removed, once its input and
// output names are known: the files every run may write (run_file_list
// without a record) are checked.  A clash gets the refusal block and its
// pause (refuse_clash) and is returned; the run must then end, and nothing
// has been created or removed.  Without a clash, the report files of an
// earlier run are deleted (delete_old_reports).
std::optional<FileClash> check_run_names(const RunFiles& files);

// Once the input file is read: the files of the run's mode (run_file_list
// with the record and its plan) are checked; a clash gets the refusal block
// and its pause and is returned, and the run must end before it writes
// anything.
std::optional<FileClash> check_run_files(const RunFiles& files, const ControlParameters& par,
                                         const LinePlan& plan);

// Opens numbered output `unit` for the result file `name`
// (fortio::open_staged_unit: written under a temporary name, put in place
// when the run's files are complete).  When it cannot, the run stops with
//   Cannot open output file "<name>" for writing: <the system's reason>
// on standard error.
void open_result_unit(int unit, const std::string& name,
                      fortio::Placement placement = fortio::Placement::Overwrite);

// Opens the result files named after the main output file: units 22, 23 and
// 20 on USERFILENAMEOUT followed by ".FLA", ".ARR" and ".CDI"
// (open_result_unit).
void open_files_named_after_output(const RunFiles& files);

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
