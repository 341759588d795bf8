// Start-up of the interface program Varn_interface_INTEL: its build stamp,
// and the files of the run, named on the command line or chosen in the
// console dialogues.
#pragma once

#include <fstream>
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

// True when `USERFILENAMEOUT`, or a name the run forms from it (the files of
// every mode, source mapping included), is the file `USERFILENAME` (also
// through another path or a link).
bool output_overwrites_input(const std::string& USERFILENAME,
                             const std::string& USERFILENAMEOUT);

// Resolves the files of the run from `args` (the arguments after the program
// name) and opens them: the input file on `input`, the main output file as a
// new file on unit 21, then units 22, 23 and 20 on the output name followed
// by ".FLA", ".ARR" and ".CDI" (created or overwritten).
//   no argument   : the console dialogues, defaults "VarnV4_in.TXT" and
//                   "Varn_out.xyz"; an output name that would overwrite the
//                   input file is refused there; then an empty line.
//   two arguments : the input file must exist, the main output file must
//                   not ("Output file already exists." and the stop), and no
//                   output name may be the input file; nothing is created or
//                   truncated before these checks pass.
//   one, or more than two: the command-line block of the standalone program
//                   and its pause, then this program's block with the command
//                   line between "<" and ">", a second pause, and the stop.
// Returns only with every file open, their names in files.created_outputs;
// every refusal ends the run after a pause (exit status 1).
void open_interface_files(const std::vector<std::string>& args, std::string_view COMMANDLINE,
                          frontend::RunFiles& files, std::ifstream& input);

}  // namespace varn::iface
