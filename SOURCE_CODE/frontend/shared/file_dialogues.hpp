// Console file dialogues: ask the user for a file name, offer a default, and
// open the file.  OPENOLDFILE is for a file that must exist (an input file),
// OPENNEWFILERECL for a new output file, with the choice to replace an
// existing file or to give another name.
//
// Console lines go to standard output; answers are read from standard input
// one line at a time.  An answer counts as empty when its first ten
// characters are blanks (a shorter line is padded with blanks); an empty
// answer to the name prompt takes the default.  A name is the answer whole,
// without its trailing blanks (and without a "\r" line end): it is never
// cut, so a long name opens that file or fails, never some other file.
//
// Both dialogues return only with the file open.  At the end of standard
// input, while an answer is awaited, the run ends at once (exit status 1)
// with the line
//   ##### Varn ABORTED: end of input while asking for a file name #####
// on standard error: without a user there is no one to ask again.
#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fortio/staged_files.hpp"

namespace varn::frontend {

// Refuses the file name `name` for the new output, with the line that says
// why, when the run would then write (or remove) a file that must stay
// intact, or write two of its files as one (the run's input file, a report
// file), or could never put a result in place; nothing when the name may
// be chosen.
using OutputNameGuard = std::function<std::optional<std::string>(const std::string& name)>;

// The line of a name that would overwrite the input or a report file.
inline constexpr std::string_view kRefusedOutputName =
    ">>>>>> This name would overwrite the input or a report file - enter another name.";

// The line on standard error when standard input ends during a dialogue.
inline constexpr std::string_view kEndOfInputLine =
    "##### Varn ABORTED: end of input while asking for a file name #####";

// Asks for the name of an existing file and opens it for reading.
//   Prompt (line not ended): " " PROMPT " [" DEFAULTNAME "] :"
//   An empty answer takes DEFAULTNAME.  A name of no existing file writes
//   " >>>>>> File does not exist - please try again." and asks again.
// On exit: `input` open on USERFILENAME (the name chosen, without trailing
// blanks).  When the file exists but cannot be opened for reading (a
// directory, no permission) the record " >>>>> IOSTAT error <errno> opening
// file." is written, the program pauses and the run ends (exit status 1).
void OPENOLDFILE(std::ifstream& input, std::string_view DEFAULTNAME, std::string_view PROMPT,
                 std::string& USERFILENAME);

// Asks for the name of a new output file and opens numbered output IUNIT on
// it as a new file (a staged result file: it takes the name when the run's
// files are complete, fortio::commit_staged_files).
//   Prompt (line not ended): " " PROMPT " [" DEFAULTNAME "] :"
//   An empty answer takes DEFAULTNAME.
//   A name that `refuse_name` refuses: the line it gives (kRefusedOutputName
//   for a name that would overwrite the input), then the new-name prompt.
//   A name of an existing file: an empty line (after an invalid reply
//   "     try again - answer R or N" instead), the three lines offering R or
//   N, and the prompt "            [answer R or N - default NEW] :".
//     R or r      : the line "DELETED existing file : " and the name padded
//                   to 256 characters; the new file replaces the existing
//                   one when it takes the name, so a run that fails leaves
//                   the existing file as it was;
//     blank, N, n : the prompt "               New Filename :" until a
//                   non-empty answer, and that name is tested again;
//     other       : the question is asked again.
// RECL is the longest record, in characters, that the caller writes to the
// file; the numbered outputs write records of any length, so it serves as
// the caller's statement only.
// On exit: IUNIT open on USERFILENAME (try_open_result_unit: a name not
// chosen for replacement must still be free when the file takes it).  When the new
// file cannot be created (no permission, a missing folder) the IOSTAT
// record is written, the program pauses and the run ends (exit status 1).
void OPENNEWFILERECL(int IUNIT, std::string_view DEFAULTNAME, std::string_view PROMPT, int RECL,
                     std::string& USERFILENAME, const OutputNameGuard& refuse_name = {});

}  // namespace varn::frontend
