// OUTPUTDATA: the main, column, flat and array-channel files of one survey
// line.
//
// The routine runs as a flat sequence of stages, in this order, because the
// later files read what the earlier stages converted in place:
//   general header of the main file -> depths to elevations (DEPTHRL 1) ->
//   no-solution test -> half-ramp time shift taken back -> column file (which
//   prepares C-sharpened profiles in place) -> main file body -> flat file ->
//   array-channel file -> the files closed -> the run's files put in place
//   -> console summary.
//
// The files are checked numbered outputs: a record or a close that does not
// reach its file throws fortio::OutputError out of OUTPUTDATA, and the run
// stops before anything reports the line as written.  In a program's run
// they are staged result files (fortio::open_staged_unit), like the
// source-mapping files written before them: once every file is complete,
// all take their names together.
//
// The files have a writer each: output_main_file.cpp (general header and
// body), output_column_file.cpp, output_flat_array_files.cpp; what they share
// is in output_records.hpp.
#include "frontend/shared/outputdata.hpp"

#include <cstdint>
#include <iostream>

#include "fortio/fortran_format.hpp"
#include "fortio/numbered_output.hpp"
#include "fortio/staged_files.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/output_files.hpp"
#include "frontend/shared/output_records.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;
using namespace writer;

// --- In-place conversions ----------------------------------------------------

// DEPTHRL 1: depths below the receiver become depths below the datum of the
// receiver elevation, so that -DEP_OUT is the elevation of the point.
void convert_to_elevations(LineData& L) {
  for (int st = 1; st <= stations(L); ++st) {
    for (int k = 1; k <= points(L, st); ++k) L.DEP_OUT(st, k) = L.DEP_OUT(st, k) - L.RXZ(st);
  }
}

// Whether some station has a row to write, by the rules the files apply: a
// point with a non-negative conductivity, at a station that is not a
// C-sharpened one without a sounding (no passes, or the passes ran out).  A
// line whose every C-sharpening failed has none, as a line without
// soundings.  (The cap of the deepest C-sharpened layer takes no station's
// last row: a solved profile holds its sublayers and every kept point at
// 0.01 mS/m or more.)
bool has_solutions(const LineData& L, const LinePlan& plan) {
  for (int st = 1; st <= stations(L); ++st) {
    if (!station_trailer(L, st, plan)) continue;
    for (int k = 1; k <= points(L, st); ++k) {
      if (L.COND_OUT(st, k) >= 0.0f) return true;
    }
  }
  return false;
}

// The main program passed channel times late by half the turn-off ramp;
// the soundings are reported at the times of the input file.
void take_back_time_shift(LineData& L) {
  for (int st = 1; st <= stations(L); ++st) {
    for (int k = 1; k <= points(L, st); ++k) L.TIM_OUT(st, k) = L.TIM_OUT(st, k) - L.TSHIFT;
  }
}

}  // namespace

int OUTPUTDATA(LineData& L, const LinePlan& plan, const OutputContext& ctx) {
  ControlParameters& p = L.par;
  write_general_header(L, plan, ctx);
  const std::string stem = station_label_stem(ctx.USERFILENAME);
  if (p.DEPTHRL == 1) convert_to_elevations(L);

  if (!has_solutions(L, plan)) {
    // Nothing will be written to them: no empty file stands in for results.
    fortio::close_unit(kUnitFlat, /*delete_file=*/true);
    fortio::close_unit(kUnitArray, /*delete_file=*/true);
    // The header is whole on its unit; the error report that follows ends
    // the run, and a program's run then puts none of its files in place.
    fortio::close_unit(kUnitMain);
    return IERR_NO_SOLUTIONS;
  }

  take_back_time_shift(L);
  write_column_file(L, plan);
  if (p.OUTPUTFMTFLAGS[0]) {
    write_main_file(L, plan, stem);
  } else {
    fortio::close_unit(kUnitMain, /*delete_file=*/true);
  }
  if (p.OUTPUTFMTFLAGS[1]) {
    if (ctx.variant == WriterVariant::Standalone) {
      write_flat_file(L, plan);
    } else {
      write_interface_flat_file(L, plan);
    }
  } else {
    fortio::close_unit(kUnitFlat, /*delete_file=*/true);
  }
  if (p.OUTPUTFMTFLAGS[2]) {
    p.MAXARRAYCHAN = array_columns(p.MAXARRAYCHAN, L.NCHMAX);
    write_array_file(L, plan, p.MAXARRAYCHAN);
  } else {
    fortio::close_unit(kUnitArray, /*delete_file=*/true);
  }
  // The files are complete only once their buffered text is on disk: each
  // is closed (and so checked) before the summary reports the line done.
  // Closing an unselected file's unit again does nothing.
  for (const int unit : {kUnitColumn, kUnitMain, kUnitFlat, kUnitArray}) fortio::close_unit(unit);
  // Every file of the line is complete: the staged ones take their names.
  // The hidden copy of an earlier file that could not be removed afterwards
  // is the user's to remove.
  const fortio::CommitReport committed = fortio::commit_staged_files();
  for (const fortio::ResultLeft& left : committed.earlier_files_left) {
    std::cerr << "The earlier file of \"" << left.name << "\" could not be removed: it is left as \""
              << left.earlier_kept_as << "\"\n";
  }

  say(ListWrite());
  say(ListWrite() << " Stations processed:" << static_cast<std::int32_t>(L.NSTN));
  return 0;
}

}  // namespace varn::frontend
