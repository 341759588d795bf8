// The files of a run: their names, the list of them and its checks, and
// the opening of the results.
#include "frontend/shared/run_files.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/vocabulary.hpp"
#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/outputdata.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace {

namespace fs = std::filesystem;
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

// Files the run stages: put in place only when the run is complete.
bool is_staged_result(RunFileRole role) { return is_output(role) || role == RunFileRole::DumpFile; }

bool is_report(RunFileRole role) {
  return role == RunFileRole::ErrorReport || role == RunFileRole::InfoReport;
}

// The checks of a list of the run's files, before anything of them is
// created: a clash is refused (refuse_clash) and returned; a result that
// cannot be written stops the run.
std::optional<FileClash> check_list(const std::vector<RunFile>& list) {
  if (const std::optional<FileClash> clash = find_clash(list)) {
    refuse_clash(*clash);
    return clash;
  }
  if (const auto unwritable = find_unwritable_result(list)) {
    stop("Cannot open output file \"" + unwritable->file.name +
         "\" for writing: " + unwritable->refusal.reason);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> output_names(const std::string& USERFILENAMEOUT) {
  // The suffix goes after the whole name, any dots in it included.
  const std::string base(trim_right(USERFILENAMEOUT));
  return {USERFILENAMEOUT, base + ".FLA", base + ".ARR", base + ".CDI"};
}

std::string source_mapping_base_name(std::string_view USERFILENAMEOUT) {
  const auto slash = USERFILENAMEOUT.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const auto dot = USERFILENAMEOUT.find('.', start);
  std::string_view base = dot == std::string_view::npos ? USERFILENAMEOUT : USERFILENAMEOUT.substr(0, dot);
  return std::string(trim_right(base));
}

std::vector<std::string> source_mapping_names(std::string_view USERFILENAMEOUT) {
  const std::string base = source_mapping_base_name(USERFILENAMEOUT);
  return {base + ".SRC", base + ".2DC"};
}

bool file_exists(const std::string& name) {
  std::error_code ec;
  return fs::exists(name, ec);
}

bool name_taken(const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(name, ec));
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  // Where nothing is yet: the path each name would create.
  const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
  if (ec) return false;
  const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  return !ec && pa == pb;
}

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
    // A name that stands for something other than a file of data (a
    // device such as /dev/null, a FIFO, a directory) is shared by nothing.
    if (fortio::written_directly(a.name)) continue;
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j == i) continue;
      const RunFile& b = files[j];
      // Each pair once: a later input or result file meets `a` in its own turn.
      if (j < i && (b.role == RunFileRole::Input || is_output(b.role))) continue;
      if (!fortio::written_directly(b.name) && same_file(a.name, b.name)) return FileClash{a, b};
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

std::optional<UnwritableResult> find_unwritable_result(const std::vector<RunFile>& files) {
  for (const RunFile& f : files) {
    if (!is_staged_result(f.role)) continue;
    if (auto refusal = fortio::result_name_refusal(f.name)) {
      return UnwritableResult{f, std::move(*refusal)};
    }
  }
  return std::nullopt;
}

void delete_old_reports() {
  for (const char* name : {kErrorReportFile, kInfoReportFile}) {
    std::error_code ec;
    if (fs::exists(name, ec) && !fs::is_directory(name, ec)) fs::remove(name, ec);
  }
}

std::optional<FileClash> check_run_names(const RunFiles& files) {
  const std::optional<FileClash> clash =
      check_list(run_file_list(files.USERFILENAME, files.USERFILENAMEOUT));
  if (!clash) delete_old_reports();
  return clash;
}

std::optional<FileClash> check_run_files(const RunFiles& files, const ControlParameters& par,
                                         const LinePlan& plan) {
  return check_list(run_file_list(files.USERFILENAME, files.USERFILENAMEOUT, par, plan));
}

int try_open_result_unit(int unit, const std::string& name, fortio::Placement placement) {
  errno = 0;
  if (fortio::open_staged_unit(unit, name, placement)) return 0;
  return errno != 0 ? errno : EIO;
}

void open_result_unit(int unit, const std::string& name, fortio::Placement placement) {
  const int error = try_open_result_unit(unit, name, placement);
  if (error == 0) return;
  stop("Cannot open output file \"" + name + "\" for writing: " +
       std::generic_category().message(error));
}

void open_files_named_after_output(const RunFiles& files) {
  const std::vector<std::string> names = output_names(files.USERFILENAMEOUT);
  open_result_unit(kUnitFlat, names[1]);
  open_result_unit(kUnitArray, names[2]);
  open_result_unit(kUnitColumn, names[3]);
}

}  // namespace varn::frontend
