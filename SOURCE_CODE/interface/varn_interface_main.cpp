// Varn_interface_INTEL: the interface program.  It does the job of VARN4_v5
// for one survey line, but reaches the processing through the shared library
// libVarn_dll_INTEL.so, which the platform's loader binds when the program
// starts (the library is looked for beside the program).  Without the
// library, or without one of its entry points, the loader refuses to start
// the program.
//
//   Varn_interface_INTEL                   asks for the input and output names
//                                          (defaults "VarnV4_in.TXT", "Varn_out.xyz")
//   Varn_interface_INTEL <input> <output>  <output> must not exist yet
//
// Exit status 0 after a normal run, 1 after any error stop.
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/constants.hpp"
#include "core/fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/input_console.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/process_line.hpp"
#include "frontend/shared/read_input_data.hpp"
#include "frontend/shared/startup.hpp"
#include "interface/interface_errortrap.hpp"
#include "interface/interface_startup.hpp"
#include "varn_dll.h"

namespace {

using namespace varn::frontend;
namespace iface = varn::iface;

int run(int argc, char** argv) {
  // Start-up.
  const std::string COMPILEDATECHAR(iface::kBuildDate);
  const std::string COMPILETIMECHAR(iface::kBuildTime);
  const float CPU_START = cpu_seconds();
  auto storage = std::make_unique<LineData>();
  LineData& line = *storage;
  initialise_storage(line);
  std::int32_t IVER = 0;
  VARN_VERSION(&IVER);
  // This program writes no report files, but old ones would be taken for
  // the reports of this run.
  delete_old_reports();

  char version[varn::VERSIONCHAR_LEN];
  VARN_VERSIONCHAR(version, varn::VERSIONCHAR_LEN);
  const std::string version_text(version, varn::VERSIONCHAR_LEN);
  write_banner(version_text, IVER, COMPILEDATECHAR, COMPILETIMECHAR);

  iface::InterfaceErrorReport report;
  RunFiles files;
  std::ifstream input;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // An error stop leaves no empty output file behind: an empty ".CDI" would
  // pass for a run that found nothing.
  auto remove_empty_files = [&files] {
    varn::fortio::close_all_units();
    remove_empty_outputs(files.created_outputs);
  };
  try {
    iface::open_interface_files(args, command_line(argc, argv), files, input);
    READINPUTDATA(input, line, report);
    input.close();

    ProcessLineContext ctx{.report = report,
                           .varn_dll = &VARN_DLL,
                           .output = {.version_text = version_text,
                                      .USERFILENAME = files.USERFILENAME,
                                      .COMPILEDATECHAR = COMPILEDATECHAR,
                                      .COMPILETIMECHAR = COMPILETIMECHAR,
                                      .run_stamp = run_stamp_now(),
                                      .variant = WriterVariant::Interface},
                           .CPU_START = CPU_START,
                           .USERFILENAMEOUT = files.USERFILENAMEOUT,
                           .created_outputs = &files.created_outputs};
    process_line(line, ctx);
  } catch (const RunStopped& stopped) {
    if (stopped.exit_status != kExitOk) remove_empty_files();
    throw;
  } catch (const std::exception&) {
    remove_empty_files();
    throw;
  }

  // An interactive run keeps its console window until the user has read it.
  if (files.NARGS == 0) {
    say_blank();
    std::cout.flush();
    varn::frontend::pause();
  }
  varn::fortio::close_all_units();
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const RunStopped& stopped) {
    varn::fortio::close_all_units();
    return stopped.exit_status;
  } catch (const std::exception& e) {
    varn::fortio::close_all_units();
    std::cerr << "Varn_interface_INTEL: " << e.what() << '\n';
    return kExitError;
  }
}
