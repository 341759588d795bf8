// The list of the files of a run, and the check that no two are one file.
#include "frontend/shared/run_file_list.hpp"

#include <sys/stat.h>

#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/source_mapping.hpp"
#include "frontend/shared/startup.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;

// Files the run writes by a name the user gave (the output name and the
// names formed from it).
bool is_output(RunFileRole role) {
  switch (role) {
    case RunFileRole::MainFile:
    case RunFileRole::FlatFile:
    case RunFileRole::ArrayFile:
    case RunFileRole::ColumnFile:
    case RunFileRole::SourceFile:
    case RunFileRole::SectionFile:
      return true;
    default:
      return false;
  }
}

bool is_report(RunFileRole role) {
  return role == RunFileRole::ErrorReport || role == RunFileRole::InfoReport;
}

// A name that stands for something other than a file of data: a device
// such as /dev/null, a FIFO, a directory (also through a link).
bool is_special(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

std::string_view role_text(RunFileRole role) {
  switch (role) {
    case RunFileRole::Input: return "input file";
    case RunFileRole::MainFile: return "main output file";
    case RunFileRole::FlatFile: return "flat file";
    case RunFileRole::ArrayFile: return "array-channel file";
    case RunFileRole::ColumnFile: return "column file";
    case RunFileRole::SourceFile: return "source file";
    case RunFileRole::SectionFile: return "section file";
    case RunFileRole::ErrorReport: return "error report file";
    case RunFileRole::InfoReport: return "warning report file";
    case RunFileRole::TraceFile: return "trace file";
    case RunFileRole::DumpFile: return "dump file";
  }
  return "file";
}

std::vector<RunFile> run_file_list(const std::string& USERFILENAME,
                                   const std::string& USERFILENAMEOUT) {
  std::vector<RunFile> files = {{RunFileRole::Input, USERFILENAME}};
  const std::vector<std::string> outputs = output_names(USERFILENAMEOUT);
  files.push_back({RunFileRole::MainFile, outputs[0]});
  files.push_back({RunFileRole::FlatFile, outputs[1]});
  files.push_back({RunFileRole::ArrayFile, outputs[2]});
  files.push_back({RunFileRole::ColumnFile, outputs[3]});
  files.push_back({RunFileRole::ErrorReport, kErrorReportFile});
  files.push_back({RunFileRole::InfoReport, kInfoReportFile});
  return files;
}

std::vector<RunFile> run_file_list(const std::string& USERFILENAME,
                                   const std::string& USERFILENAMEOUT,
                                   const ControlParameters& par, const LinePlan& plan) {
  std::vector<RunFile> files = run_file_list(USERFILENAME, USERFILENAMEOUT);
  if (plan.source_mapping) {
    const std::vector<std::string> mapping = source_mapping_names(USERFILENAMEOUT);
    files.push_back({RunFileRole::SourceFile, mapping[0]});
    files.push_back({RunFileRole::SectionFile, mapping[1]});
  }
  if (plan.source_mapping_dumps) {
    files.push_back({RunFileRole::DumpFile, kDumpInFile});
    files.push_back({RunFileRole::DumpFile, kDumpOutFile});
  }
  const auto trace = [&files](int unit) {
    files.push_back({RunFileRole::TraceFile, fortio::default_file_name(unit)});
  };
  if (traces_sharpening(par.ISHARP) && !plan.source_mapping) trace(kSharpeningTraceUnit);
  // The halfspace module takes the whole estimation and depth conversion of
  // these modes (the checks admit only the data types it processes).
  if (is_halfspace_mode(par.IMODE)) {
    trace(kTotalFieldTraceUnit);
    trace(kHalfspaceTraceUnit);
  }
  trace(kFailureTraceUnit);
  return files;
}

bool FileClash::involves_report() const { return is_report(first.role) || is_report(second.role); }

std::optional<FileClash> find_clash(const std::vector<RunFile>& files) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    const RunFile& a = files[i];
    if (a.role != RunFileRole::Input && !is_output(a.role)) continue;
    if (is_special(a.name)) continue;
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j == i) continue;
      const RunFile& b = files[j];
      // Each pair once: a later input or result file meets `a` in its own turn.
      if (j < i && (b.role == RunFileRole::Input || is_output(b.role))) continue;
      if (!is_special(b.name) && same_file(a.name, b.name)) return FileClash{a, b};
    }
  }
  return std::nullopt;
}

void refuse_clash(const FileClash& clash) {
  const auto name_line = [](const RunFile& f) {
    say(ListWrite() << std::string(role_text(f.role)) + " : \"" + f.name + "\"");
  };
  say_blank();
  say(">>>>> ERROR");
  say("Two files of the run would be one file:");
  name_line(clash.first);
  name_line(clash.second);
  if (clash.first.role != RunFileRole::Input) {
    say("#### Varn ABORTED: output file is another file of the run ####");
  } else if (is_output(clash.second.role)) {
    say("#### Varn ABORTED: output file is the input file ####");
  } else {
    say("#### Varn ABORTED: the input file is another file of the run ####");
  }
  pause();
}

}  // namespace varn::frontend
