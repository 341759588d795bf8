// Start-up of the standalone program: everything before the input file is
// read, but for the names of the run's files (run_files.cpp).
#include "frontend/shared/startup.hpp"

#include <ctime>

#include "base/constants.hpp"
#include "fortio/fortran_format.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;

// Unit 6 is used only for the banner's fixed-format ref line; every other console line goes
// through say.
constexpr int kUnitConsole = 6;  // standard output, for a formatted line

// Console block for a command line that names no usable pair of files; the
// caller then reports error 18.
void refuse_command_line(std::string_view problem, std::string_view COMMANDLINE,
                         std::string_view abort_line) {
  say_blank();
  say(">>>>> ERROR");
  say(problem);
  say("Existing command line contains the following;");
  // The command line is trimmed on the right and shown in double quotes; this block writes no file
  // and ends with a pause, and the caller then returns error 18.
  std::string quoted = "\"";
  quoted.append(trim_right(COMMANDLINE));
  quoted += '"';
  say(ListWrite() << quoted);
  say(abort_line);
  pause();
}

void open_input(const std::string& name, std::ifstream& input) {
  input.open(name);
  // An input that cannot be opened stops the run with its name quoted; on success the open stream
  // is left to the caller to read.
  if (!input.is_open()) stop("Cannot open input file \"" + name + "\" for reading.");
}

}  // namespace

void GETCOMPILEDATETIME(std::string& COMPILEDATECHAR, std::string& COMPILETIMECHAR) {
  // __DATE__ and __TIME__ are fixed when this file is compiled, so the stamp only changes when
  // this file is rebuilt.
  COMPILEDATECHAR = __DATE__;  // "Mmm dd yyyy"
  COMPILETIMECHAR = __TIME__;  // "hh:mm:ss"
}

float cpu_seconds() {
  // std::clock counts processor time since start; the division is done in double before narrowing
  // to float.
  return static_cast<float>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
}

void initialise_storage(LineData& line) {
  // Every station slot starts as a null sample, so stations and channels never read look like
  // nulls to later checks.
  line.VZ_DATA.fill(NULL_REAL);
  line.VX_DATA.fill(NULL_REAL);
  line.VY_DATA.fill(NULL_REAL);
  line.CRIT_TAU.fill(0.0f);
  line.AUXVEC.fill(0.0f);
  line.TIM_OUT.fill(0.0f);
  line.IERR = 0;
  line.NCSFAIL = 0;
}

void write_banner(std::string_view version_text, int version_number,
                  std::string_view COMPILEDATECHAR, std::string_view COMPILETIMECHAR) {
  for (int i = 0; i < 7; ++i) say_blank();
  say("====================== start =======================");
  say(ListWrite() << "              " << trim_right(version_text));
  say("           Tindemar Geophysics Pty. Ltd.");
  say_blank();
  // The version number is right-justified in a 4-character field after the fixed text.
  fortio::write_line(kUnitConsole,
                     fortio::Record().A("                      ref:").I(version_number, 4).str());
  say(ListWrite() << "              build date " << COMPILEDATECHAR);
  say(ListWrite() << "              build time " << COMPILETIMECHAR);
  say_blank();
  say_blank();
}

std::string command_line(int argc, const char* const* argv) {
  std::string text;
  // argv[0] is included, so "prog in.txt out.txt" gives those three words joined by single blanks.
  for (int i = 0; i < argc; ++i) {
    if (i > 0) text += ' ';
    text += argv[i];
  }
  // Only this echoed text is cut; the file names come from args and stay whole.
  if (text.size() > static_cast<std::size_t>(FILENAME_LEN)) text.resize(FILENAME_LEN);
  return text;
}

void take_command_line_names(const std::vector<std::string>& args, RunFiles& files) {
  // The names are kept whole: a name cut short would open, or overwrite,
  // some other file.
  files.USERFILENAME = args.at(0);
  files.USERFILENAMEOUT = args.at(1);
  say("Command line arguments detected.");
  say(ListWrite() << "input  file : " << trim_right(files.USERFILENAME));
  say(ListWrite() << "output file : " << trim_right(files.USERFILENAMEOUT));
  say_blank();
  // Old reports are deleted before stopping, so no report of an earlier run sits beside this
  // failure.
  if (!file_exists(files.USERFILENAME)) {
    delete_old_reports();
    say(">>>>>ERROR");
    say("Input file does not exist.");
    say_blank();
    say("##### Varn ABORTED: input file not found #####");
    pause();
    stop();
  }
}

int open_run_files(const std::vector<std::string>& args, std::string_view COMMANDLINE,
                   RunFiles& files, std::ifstream& input) {
  files.COMMANDLINE = std::string(COMMANDLINE);
  files.NARGS = static_cast<int>(args.size());

  // Without arguments the default names are used, and a missing default input stops at once,
  // without the pause of the two-argument path.
  if (files.NARGS == 0) {
    files.USERFILENAME = std::string(kDefaultInputName);
    files.USERFILENAMEOUT = std::string(kDefaultOutputName);
    if (!file_exists(files.USERFILENAME)) {
      delete_old_reports();
      say(">>>>>ERROR");
      say("Input file \"VARN4in.txt\" does not exist.");
      say_blank();
      stop("##### Varn ABORTED: file \"VARN4in.txt\" not found #####");
    }
  } else if (files.NARGS == 1) {
    delete_old_reports();
    refuse_command_line("Command line needs BOTH input & output filenames.", COMMANDLINE,
                        "#### Varn ABORTED: incomplete cmd line filename(s) ####");
    return IERR_BAD_COMMAND_LINE;
  } else if (files.NARGS > 2) {
    delete_old_reports();
    refuse_command_line("Command line needs ONLY input & output filenames.", COMMANDLINE,
                        "#### Varn ABORTED: too many cmd line arguments ####");
    return IERR_BAD_COMMAND_LINE;
  } else {
    take_command_line_names(args, files);
  }

  // The names are checked before anything is opened, so a refused run has created no file.
  if (const auto clash = check_run_names(files)) {
    if (clash->involves_report()) stop(kExitError);
    return IERR_BAD_COMMAND_LINE;
  }
  // The input is opened first, then the main result unit, then the files named after the output
  // name; any failure among them stops the run.
  open_input(files.USERFILENAME, input);
  open_result_unit(kUnitMain, files.USERFILENAMEOUT);
  open_files_named_after_output(files);
  return 0;
}

}  // namespace varn::frontend
