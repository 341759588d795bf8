// The files of an interface-program run.
#include "interface/interface_startup.hpp"

#include <iostream>
#include <system_error>

#include "fortio/fortran_format.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/file_dialogues.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::iface {
namespace {

using fortio::ListWrite;
using frontend::say;
using frontend::pause_and_stop;
using frontend::say_blank;
using frontend::trim_right;

// One or more than two arguments: the standalone program's block and pause
// (its start-up writes them and opens nothing for such a command line), then
// this program's own block in place of an error report.
[[noreturn]] void refuse_command_line(const std::vector<std::string>& args,
                                      std::string_view COMMANDLINE, frontend::RunFiles& files,
                                      std::ifstream& input) {
  frontend::open_run_files(args, COMMANDLINE, files, input);
  say_blank();
  say(">>>>> ERROR");
  say("Cannot understand command line arguments.");
  say("Existing command line contains the following;");
  std::string bracketed = "<";
  bracketed.append(trim_right(COMMANDLINE));
  bracketed += '>';
  say(ListWrite() << bracketed);
  say("#### Varn ABORTED: command line not understood ####");
  pause_and_stop();
}

void open_input(const std::string& name, std::ifstream& input) {
  input.open(name);
  if (!input.is_open()) {
    frontend::stop("Cannot open input file \"" + name + "\" for reading.");
  }
}

// Two arguments: the names as given, whole.
void open_named_files(const std::vector<std::string>& args, frontend::RunFiles& files,
                      std::ifstream& input) {
  frontend::take_command_line_names(args, files);
  // The main output file is never replaced from the command line.
  if (frontend::name_taken(files.USERFILENAMEOUT)) {
    say(">>>>>ERROR");
    say("Output file already exists.");
    say_blank();
    say("##### Varn ABORTED: output file already exists #####");
    pause_and_stop();
  }
  // The files named after it (".CDI", ...) are replaced: none may be
  // another file of the run.
  if (frontend::check_run_names(files)) frontend::stop(frontend::kExitError);
  open_input(files.USERFILENAME, input);
  const int IOS = frontend::try_open_result_unit(frontend::kUnitMain, files.USERFILENAMEOUT,
                                                fortio::Placement::Create);
  if (IOS != 0) {
    frontend::stop("Cannot create output file \"" + files.USERFILENAMEOUT +
                   "\": " + std::error_code(IOS, std::generic_category()).message());
  }
}

// No argument: the console dialogues.
void ask_for_files(frontend::RunFiles& files, std::ifstream& input) {
  frontend::OPENOLDFILE(input, kInteractiveInputName, kInputPrompt, files.USERFILENAME);
  const std::string input_name = files.USERFILENAME;
  frontend::OPENNEWFILERECL(
      frontend::kUnitMain, kInteractiveOutputName, kOutputPrompt, RECL, files.USERFILENAMEOUT,
      [&input_name](const std::string& name) { return output_name_refusal(input_name, name); });
  // The input may itself be a file the run removes (a report file).
  if (frontend::check_run_names(files)) frontend::stop(frontend::kExitError);
  say_blank();
}

}  // namespace

std::optional<std::string> output_name_refusal(const std::string& USERFILENAME,
                                               const std::string& USERFILENAMEOUT) {
  using frontend::RunFileRole;
  // The clashes of this name: its files with the input, and with the report
  // files.  One of the input with a report file is no fault of this name.
  const std::vector<frontend::RunFile> files =
      frontend::run_file_list(USERFILENAME, USERFILENAMEOUT);
  std::vector<frontend::RunFile> with_input, with_reports;
  for (const frontend::RunFile& f : files) {
    const bool report = f.role == RunFileRole::ErrorReport || f.role == RunFileRole::InfoReport;
    if (!report) with_input.push_back(f);
    if (f.role != RunFileRole::Input) with_reports.push_back(f);
  }
  if (frontend::find_clash(with_input) || frontend::find_clash(with_reports)) {
    return std::string(frontend::kRefusedOutputName);
  }
  if (const auto unwritable = frontend::find_unwritable_result(files)) {
    return ">>>>>> Cannot write \"" + unwritable->file.name + "\": " + unwritable->refusal.reason +
           " - enter another name.";
  }
  return std::nullopt;
}

void open_interface_files(const std::vector<std::string>& args, std::string_view COMMANDLINE,
                          frontend::RunFiles& files, std::ifstream& input) {
  files.COMMANDLINE = std::string(COMMANDLINE);
  files.NARGS = static_cast<int>(args.size());
  if (files.NARGS == 0) {
    ask_for_files(files, input);
  } else if (files.NARGS == 2) {
    open_named_files(args, files, input);
  } else {
    refuse_command_line(args, COMMANDLINE, files, input);
  }
  frontend::open_files_named_after_output(files);
}

}  // namespace varn::iface
