// The files of a run: their names, their identities and their opening.
//
// Every file a run may write is on one list: the input file beside the
// result files of the output name, the report files, the processing's trace
// files and the source-mapping dumps.  The start-up checks the list twice,
// once the names are known (before a report file is deleted or an output
// opened) and again once the input is read and the mode decides which files
// the run writes: no name the user gives may make two files of the run one
// file, for the run would then overwrite its input or mix two of its files;
// and every result must be writable where its name puts it (not in /dev or
// /proc, not through a link there, not a name too long for its folder), so
// that a run that could never put its results in place is refused before it
// reads or processes its line.
//
// Result files are staged (fortio/staged_files.hpp): written under
// temporary names and put in place together when the run is complete.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fortio/staged_files.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

// Report files of the standalone program's error report, in the current
// directory; both programs delete those of an earlier run at start-up.
inline constexpr const char* kErrorReportFile = "VARN.ERR";
inline constexpr const char* kInfoReportFile = "VARN.INFO";

// Dump files of IMODE -12, in the current directory.
inline constexpr const char* kDumpInFile = "DUMP_Hilbert_in.txt";
inline constexpr const char* kDumpOutFile = "DUMP_Hilbert_out.txt";

// The files of the run as named on the command line (or by default).
struct RunFiles {
  std::string COMMANDLINE;      // the whole command, cut to 256 characters
  int NARGS = 0;                // arguments after the program name
  std::string USERFILENAME;     // input file
  std::string USERFILENAMEOUT;  // main output file; ".FLA", ".ARR", ".CDI" are appended
};

// --- Names -------------------------------------------------------------------

// Names of the files an output name stands for: the name itself, then the
// name followed by ".FLA", ".ARR" and ".CDI".
std::vector<std::string> output_names(const std::string& USERFILENAMEOUT);

// Output base of ".SRC" and ".2DC": the output name with its last path
// component cut before its first '.' ("res.v2.xyz" -> "res",
// "/data/v2.1/out.xyz" -> "/data/v2.1/out"); a component without '.' is used
// whole.
std::string source_mapping_base_name(std::string_view USERFILENAMEOUT);

// The two names the source mapping writes for an output name.
std::vector<std::string> source_mapping_names(std::string_view USERFILENAMEOUT);

// --- Identities --------------------------------------------------------------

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

// --- The list of the run's files ----------------------------------------------

enum class RunFileRole {
  Input,
  // Result files named after the output name.
  MainFile,
  FlatFile,     // ".FLA"
  ArrayFile,    // ".ARR"
  ColumnFile,   // ".CDI"
  SourceFile,   // ".SRC" (source mapping)
  SectionFile,  // ".2DC" (source mapping)
  // Files of fixed names in the current directory.
  ErrorReport,
  InfoReport,
  TraceFile,
  DumpFile,     // a result file too: staged like the others
};

struct RunFile {
  RunFileRole role;
  std::string name;
};

// What a role is called in a message: "input file", "column file", ...
std::string_view role_text(RunFileRole role);

// The files of a run with these names.  Without a parameter record (the
// input not read yet): the input, the main, ".FLA", ".ARR" and ".CDI" files
// (every run writes them, or removes those OUTPUTFMT does not select) and
// the two report files.
std::vector<RunFile> run_file_list(const std::string& USERFILENAME,
                                   const std::string& USERFILENAMEOUT);
// With the record as read and its line plan, besides: the ".SRC" and ".2DC"
// files and, for IMODE -12, the two dump files (source mapping); the
// sharpening trace for SHARPEN 2 and 11 (source mapping runs unsharpened);
// the total-field and depth-search traces for the halfspace module's modes,
// IMODE 0, 3 and 4; and the failure trace, which any call may write.
std::vector<RunFile> run_file_list(const std::string& USERFILENAME,
                                   const std::string& USERFILENAMEOUT,
                                   const ControlParameters& par, const LinePlan& plan);

// Two files of the run that are one file.
struct FileClash {
  RunFile first, second;
  // One of the two is a report file: the run can write no report of the
  // clash without writing over the other.
  bool involves_report() const;
};

// The first pair of files in `files`, the first of them the input or a
// result file, that are one file by identity (same_file: the same existing
// file, also by another path or a link, or the same path where nothing is
// yet).  A name of an existing device, FIFO or directory takes part in no
// clash: writing it damages no file.  No clash: nothing.
std::optional<FileClash> find_clash(const std::vector<RunFile>& files);

// The refusal of a clash on the console, naming both files with what they
// are for the run, and a pause:
//    >>>>> ERROR
//    Two files of the run would be one file:
//    input file : "VARN.ERR"
//    error report file : "VARN.ERR"
//    #### Varn ABORTED: the input file is another file of the run ####
// The last line reads "output file is the input file" for the input and a
// result file, "output file is another file of the run" for a result file
// and another file.
void refuse_clash(const FileClash& clash);

// A result file of the list that cannot be written where its name puts it
// (fortio::result_name_refusal), and why.
struct UnwritableResult {
  RunFile file;
  fortio::NameRefusal refusal;
};

// The first result file in `files` that fortio::result_name_refusal
// refuses.  No such file: nothing.
std::optional<UnwritableResult> find_unwritable_result(const std::vector<RunFile>& files);

// --- The start-up checks ---------------------------------------------------------

// Deletes "VARN.ERR" and "VARN.INFO" left in the current directory by an
// earlier run; a missing file is no error.  The programs call it once the
// run's names are known and checked (check_run_names), so that it never
// deletes a file the user named; a run that stops before it has usable
// names (a refused command line, a missing input) calls it then.
void delete_old_reports();

// Before anything of the run is created or removed, once its input and
// output names are known: the files every run may write (run_file_list
// without a record) are checked.  A clash gets the refusal block and its
// pause (refuse_clash) and is returned; the run must then end, and nothing
// has been created or removed.  A result that cannot be written where its
// name puts it (find_unwritable_result) stops the run, touching nothing,
// with
//   Cannot open output file "<name>" for writing: <reason>
// on standard error.  Without a refusal, the report
// files of an earlier run are deleted (delete_old_reports).
std::optional<FileClash> check_run_names(const RunFiles& files);

// Once the input file is read: the files of the run's mode (run_file_list
// with the record and its plan) are checked; a clash gets the refusal block
// and its pause and is returned, and the run must end before it writes
// anything; a result that cannot be written stops the run.
std::optional<FileClash> check_run_files(const RunFiles& files, const ControlParameters& par,
                                         const LinePlan& plan);

// --- Opening the results ------------------------------------------------------------

// Opens numbered output `unit` for the result file `name`, staged
// (fortio::open_staged_unit: written under a temporary name, put in place
// when the run's files are complete).  Returns 0, or the platform's error
// number (errno) when the file cannot be opened.  With Placement::Create a
// file (or a link) of that name is never replaced, opened or written
// through, and one made there before the run's files are complete makes the
// run fail; with Placement::Replace the file there is replaced when the run
// is complete.
int try_open_result_unit(int unit, const std::string& name, fortio::Placement placement);

// Opens `unit` for the result file `name` as try_open_result_unit does (its
// name has passed check_run_names or check_run_files).  When it cannot, the
// run stops with
//   Cannot open output file "<name>" for writing: <the system's reason>
// on standard error.
void open_result_unit(int unit, const std::string& name,
                      fortio::Placement placement = fortio::Placement::Overwrite);

// Opens the result files named after the main output file: units 22, 23 and
// 20 on USERFILENAMEOUT followed by ".FLA", ".ARR" and ".CDI"
// (open_result_unit).
void open_files_named_after_output(const RunFiles& files);

}  // namespace varn::frontend
