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
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/shared/console.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/process_line.hpp"
#include "frontend/shared/startup.hpp"
#include "interface/interface_errortrap.hpp"
#include "interface/interface_startup.hpp"
#include "varn_dll.h"

namespace {

using namespace varn::frontend;
namespace iface = varn::iface;

int run(int argc, char** argv) {
  const Program program{.COMPILEDATECHAR = iface::kBuildDate,
                        .COMPILETIMECHAR = iface::kBuildTime,
                        .VARN_DLL = &VARN_DLL,
                        .VARN_VERSION = &VARN_VERSION,
                        .VARN_VERSIONCHAR = &VARN_VERSIONCHAR,
                        .variant = WriterVariant::Interface,
                        .names_refused_as_error_18 = false};
  iface::InterfaceErrorReport report;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const RunFiles files =
      start_and_process_line(program, report, [&](RunFiles& f, std::ifstream& input) {
        iface::open_interface_files(args, command_line(argc, argv), f, input);
      });

  // An interactive run keeps its console window until the user has read it.
  if (files.NARGS == 0) {
    say_blank();
    std::cout.flush();
    varn::frontend::pause();
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return run_console_program("Varn_interface_INTEL", [&] { return run(argc, argv); });
}
