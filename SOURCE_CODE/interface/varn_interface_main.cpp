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
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/constants.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/input_console.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/process_line.hpp"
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
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ProgramRun program{.report = report,
                           .varn_dll = &VARN_DLL,
                           .version_text = version_text,
                           .COMPILEDATECHAR = COMPILEDATECHAR,
                           .COMPILETIMECHAR = COMPILETIMECHAR,
                           .CPU_START = CPU_START,
                           .variant = WriterVariant::Interface};
  read_and_process_line(line, files, program, [&](RunFiles& f, std::ifstream& input) {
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
