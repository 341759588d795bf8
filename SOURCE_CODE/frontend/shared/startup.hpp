// Start-up of the standalone program VARN4_v5: build stamp, storage, report
// files of an earlier run, banner, command line and the files of the run.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/line_data.hpp"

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
// earlier run; a missing file is no error.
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
  // Every output file the run has created (or truncated), in order; an error
  // stop removes those still empty (remove_empty_outputs), a result file that
  // cannot be written all of them (remove_outputs).
  std::vector<std::string> created_outputs;
};

// The command that started the program: its words joined by one blank, cut to
// 256 characters.
std::string command_line(int argc, const char* const* argv);

// Names of the files an output name stands for: the name itself, then the
// name followed by ".FLA", ".ARR" and ".CDI".
std::vector<std::string> output_names(const std::string& USERFILENAMEOUT);

// Every name an output name stands for, also in the source-mapping modes:
// output_names, then the ".SRC" and ".2DC" names (source_mapping_names).
std::vector<std::string> all_output_names(const std::string& USERFILENAMEOUT);

// After an error stop: removes each of `names` that is an empty regular file,
// so that no empty file passes for a result.  Files with content (a main
// file holding its header) stay; missing names are ignored.
void remove_empty_outputs(const std::vector<std::string>& names);

// After a result file could not be written: removes each of `names` that is a
// file (or a link standing for one), whatever it holds.  Directories and
// devices are never removed; missing names are ignored.
void remove_outputs(const std::vector<std::string>& names);

// True when something exists under `name` (a link is followed: a link to
// nothing is no file); a name that cannot be examined counts as missing.
bool file_exists(const std::string& name);

// True when a and b name the same existing file (the same file also through
// another path, a link or a hard link).
bool same_file(const std::string& a, const std::string& b);

// Before an output name is opened: when one of the files it stands for
// (all_output_names) is the input file itself, writes the refusal block, pauses
// and returns true; nothing has been created or truncated then.
bool output_would_destroy_input(const std::string& USERFILENAME,
                                const std::string& USERFILENAMEOUT);

// Opens numbered output `unit` on `name` (created, or truncated when it
// exists) and appends the name to files.created_outputs; stops the run with
// an input/output error line when it cannot.
void open_output_unit(int unit, const std::string& name, RunFiles& files);

// Opens the files named after the main output file: units 22, 23 and 20 on
// USERFILENAMEOUT followed by ".FLA", ".ARR" and ".CDI" (open_output_unit).
void open_files_named_after_output(RunFiles& files);

// Two command-line arguments: takes them whole as the input and output names,
// echoes them on the console, and stops the run (after a pause) when the
// input file does not exist.
void take_command_line_names(const std::vector<std::string>& args, RunFiles& files);

// Resolves the input and output names from `args` (the arguments after the
// program name), opens the input file and the four output units (21 main,
// 22 ".FLA", 23 ".ARR", 20 ".CDI").  Returns 0 when all are open.
//
// Returns 18 (the caller then reports it through ERRORTRAP, which ends the
// run) after writing the console block and pausing, when the command line
// has one or more than two arguments, or when the input file is one of the
// files the output name stands for (all_output_names; the mode is not known
// yet): in both cases no output file has been created or truncated.  The
// names of the output files opened are appended to files.created_outputs.
// Stops the run when the input file does not exist or a file cannot be
// opened.
int open_run_files(const std::vector<std::string>& args, std::string_view COMMANDLINE,
                   RunFiles& files, std::ifstream& input);

}  // namespace varn::frontend
