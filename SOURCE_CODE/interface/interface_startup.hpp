// Start-up of the interface program Varn_interface_INTEL: its build stamp,
// and the files of the run, named on the command line or chosen in the
// console dialogues.
#pragma once

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/startup.hpp"

namespace varn::iface {

// The build stamp this program carries in its banner and its main file.
inline constexpr std::string_view kBuildDate = "Mar 14 2022";
inline constexpr std::string_view kBuildTime = "12:58:31";

// Defaults and prompts of the interactive run (no command-line arguments).
inline constexpr std::string_view kInteractiveInputName = "VarnV4_in.TXT";
inline constexpr std::string_view kInteractiveOutputName = "Varn_out.xyz";
inline constexpr std::string_view kInputPrompt = "Input  data file";
inline constexpr std::string_view kOutputPrompt = "Output data file ";

// Longest record of the main output file, in characters.
inline constexpr int RECL = 3013;

// Why the interactive run refuses the output name `USERFILENAMEOUT`, as the
// line the dialogue writes, or nothing:
//   - the name, or a name the run forms from it that every run writes
//     (".FLA", ".ARR", ".CDI"), is the file `USERFILENAME` or a report file
//     (also through another path or a link: frontend::find_clash):
//     frontend::kRefusedOutputName;
//   - one of those results cannot be written where its name puts it
//     (frontend::find_unwritable_result):
//     ">>>>>> Cannot write "<name>": <reason> - enter another name."
// The names of the mode's own files (".SRC", ".2DC") are checked once the
// input is read.
std::optional<std::string> output_name_refusal(const std::string& USERFILENAME,
                                               const std::string& USERFILENAMEOUT);

// Resolves the files of the run from `args` (the arguments after the program
// name) and opens them: the input file on `input`, the main output file as a
// new file on unit 21, then units 22, 23 and 20 on the output name followed
// by ".FLA", ".ARR" and ".CDI" (replaced when they exist).  The result files
// are staged (frontend::open_result_unit): they take their names only when
// the run is complete.
//   no argument   : the console dialogues, defaults "VarnV4_in.TXT" and
//                   "Varn_out.xyz"; an output name that would overwrite the
//                   input or a report file, or whose results cannot be
//                   written, is refused there (output_name_refusal); the names are
//                   then checked (frontend::check_run_names: an input that
//                   is a report file ends the run); then an empty line.
//   two arguments : the input file must exist, nothing may have the main
//                   output file's name ("Output file already exists." and
//                   the stop), and no two files of the run may be one
//                   (frontend::check_run_names); nothing of the run is
//                   created or removed before these checks pass.
//   one, or more than two: the command-line block of the standalone program
//                   and its pause, then this program's block with the command
//                   line between "<" and ">", a second pause, and the stop.
// Returns only with every file open; every refusal ends the run after a
// pause (exit status 1).  The report files of an earlier run are deleted
// once the names pass the checks, or when the input is missing or the
// command line is refused; a refused name touches nothing.
void open_interface_files(const std::vector<std::string>& args, std::string_view COMMANDLINE,
                          frontend::RunFiles& files, std::ifstream& input);

}  // namespace varn::iface
