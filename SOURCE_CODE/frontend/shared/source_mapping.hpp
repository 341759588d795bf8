// Source mapping (IMODE 12 and -12): a fixed-loop line of Z dB/dt data is
// processed on the along-line Hilbert transform of its Z data, which the core
// fits as its in-line component; afterwards the Z data are put back, the
// peaks of the total field sqrt(Z^2 + H^2) give source positions and depths,
// and the conductivity of the soundings at each peak is read from a spline
// along the line.  The peaks go to "<base>.SRC", a gridded section of them to
// "<base>.2DC".  IMODE -12 does the same with console debug lines and two dump
// files of the data before and after the transform.
//
// Both programs run these two steps around their one processing call: the
// preparation after the line's checks, the restoration and output after the
// error report of the call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/hilbert.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

// What the source mapping carries across the processing call.
struct SourceMappingData {
  // Before the call the Hilbert-transformed Z data; during and after the call
  // the Z data as read, until the restoration puts them back into VZ_DATA and
  // the data handed to the core (VXD_STORE) here.
  StationChannelArray HDATA;
  StationChannelArray VXD_STORE;  // the data handed to the core
  int LINEDIR_SRC = 1;            // 1: the line runs east, 2: north
  int LOOP_DIR = -1;              // -1: the line runs towards increasing coordinate
  float TXE = 0.0f, TXN = 0.0f;   // centre of the first station's loop
  float DELTAX = 0.0f, DELTAY = 0.0f;  // step from the first to the second receiver
};

// Line direction and filter sign from the first two receivers, and the centre
// of the first station's loop (positions as read).  The dominant axis of the
// first step (north on a tie) is the line direction; LOOP_DIR is -1 when the
// line runs towards increasing coordinate on it, +1 otherwise.
void source_mapping_direction(const LineData& line, SourceMappingData& sm);

// Preparation before the processing call.
// On entry: the line as the preparation left it (invalid values replaced),
// IMODE 12 or -12, and its plan.
// On exit: sm.HDATA holds the Z data as read; VZ_DATA and sm.VXD_STORE hold,
// for every station's channels 1..NCHNLZ(i), the Hilbert transform of Z
// reduced per channel so that its smallest value beyond the loop centre and
// its largest value on the near side are 0; IMODE = 12.  IMODE -12
// (plan.source_mapping_dumps) writes the debug lines and
// "DUMP_Hilbert_in.txt", "DUMP_Hilbert_out.txt" in the current directory,
// each a staged result file (open_result_unit: in place once the run's files
// are complete) closed, and so checked, once written:
// a dump that cannot be opened stops the run, one that cannot be written
// throws fortio::OutputError.  A line shorter than the Hilbert filter (11
// stations) stops the run after a console line and a pause.
void prepare_source_mapping(LineData& line, const LinePlan& plan, SourceMappingData& sm);

// Restoration and output after the processing call and its error report.
// On entry: the line as the call returned it (IMODE 12), sm as the
// preparation and the call left it.
// On exit: VZ_DATA(i, 1..NCHNLZ(i)) the Z data as read and sm.HDATA there the
// data handed to the core; "<base>.SRC" and "<base>.2DC" written on units 11
// and 12 as staged result files (open_result_unit) and closed.  A file that
// cannot be opened stops the run; one that cannot be written or closed
// throws fortio::OutputError.
void write_source_mapping(LineData& line, SourceMappingData& sm, std::string_view USERFILENAMEOUT);

// Gridded section of the peaks: square cells of DCELL metres along the line,
// from the smaller along-line coordinate of its two end stations (XSTART) to
// the larger, and down from the surface to 2500 m, so that a line read in
// either direction gets the same section.  Each cell sums the conductivities
// and times of the peaks that fall in it.
class SourceGrid {
 public:
  // Grid between the along-line coordinates XFIRST and XLAST of the first
  // and last stations, whichever is the smaller, with cells of DCELL.
  // Returns no grid when DCELL is zero, negative or not a number, an end is
  // not a number, or the grid would have more columns or rows than a 32-bit
  // count holds.
  static std::unique_ptr<SourceGrid> build(double DCELL, double XFIRST, double XLAST);

  // Adds a peak at position x along the line and depth (m); returns false,
  // adding nothing, when no cell of the grid holds it (beyond an end of the
  // line, or below the grid).
  bool add(float x, float depth, float CONDY, float T);

  // One record per occupied cell, along-line index fastest, rows from the
  // surface down: EAST, NORTH, DEPTH, CONDY (the sum), NSOURCE, TIME (the
  // mean).  `cross` is the first station's cross-line coordinate.
  void write(int unit, int LINEDIR_SRC, float cross) const;

  double DCELL() const { return DCELL_; }
  int NALONG() const { return NALONG_; }
  int NDEPTH() const { return NDEPTH_; }

 private:
  SourceGrid() = default;
  struct Cell {
    float CELL = 0.0f;   // sum of conductivities, mS/m
    float DELAY = 0.0f;  // sum of channel times, ms
    int NSOURCE = 0;
  };
  double DCELL_ = 0.0, XSTART_ = 0.0;
  int NALONG_ = 0, NDEPTH_ = 0;
  // Occupied cells by cell number c = a + d * NALONG + 1: a line of a few
  // hundred peaks occupies a handful of the grid's cells.
  std::map<long long, Cell> cells_;
};

}  // namespace varn::frontend
