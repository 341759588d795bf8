// Every file a run may write, in one list: the input file beside the result
// files of the output name, the report files, the processing's trace files
// and the source-mapping dumps.  The start-up checks the list twice, once
// the names are known (before a report file is deleted or an output opened)
// and again once the input is read and the mode decides which files the run
// writes: no name the user gives may make two files of the run one file,
// for the run would then overwrite its input or mix two of its files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/vocabulary.hpp"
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
  DumpFile,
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

}  // namespace varn::frontend
