// The processing core's work arrays: fixed-size storage shared by the stages
// of one VARN_DLL call and kept for the life of the process.  The entry point
// resets most of them on every call; QUASIBZ_DATA carries what the last
// writer left (every mode that reads it writes it first).
#pragma once

#include "base/constants.hpp"
#include "base/fortran_view.hpp"

namespace varn::core {

struct CoreWorkArrays {
  FortranArray1<float, N_TAU> TAU;                          // log10 normalised-time grid
  FortranArray2<float, MAX_STATIONS, 2> COORD;              // receiver x, y in the loop frame
  FortranArray2<int, MAX_STATIONS, 3> ICRIT;                // turning (2) and peak (3) channel
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> TIMES;   // kept channel times, ms
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> CHW;     // kept channel widths, ms
  FortranArray3<float, MAX_STATIONS, N_TAU, 2> CHARS;       // characteristic curves
  FortranArray1<int, MAX_STATIONS> INLOOP;                  // 1: receiver inside the loop
  FortranArray1<int, MAX_STATIONS> IXREF;                   // 1: reuses station 1's curves
  FortranArray1<float, MAX_STATIONS> OFF;                   // length scale of the receiver
  FortranArray3<float, MAX_STATIONS, MAX_CHANNELS, 4> SIG1;  // branch 1 estimates
  FortranArray3<float, MAX_STATIONS, MAX_CHANNELS, 4> SIG2;  // branch 2 estimates
  FortranArray3<int, MAX_STATIONS, MAX_CHANNELS, 2> IFLAG;   // fit status per branch
  FortranArray3<float, MAX_STATIONS, MAX_CHANNELS, 2> EDITED_SIGS;  // time, conductivity
  FortranArray1<int, MAX_STATIONS> NEDIT;
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> QUASIBZ_DATA;  // quasi-B or in-line data
  // Work copies of the culling, cleared at the start of every culling call.
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> VX_DATA_NEW, VY_DATA_NEW, VZ_DATA_NEW;
  // Sharpening profiles of one station (double precision).
  FortranArray1<double, MAX_CHANNELS> DEP_OUTU, COND_OUTU, DEP_OUTS, COND_OUTS;
  // Line state of the alternative sharpening, set by the entry point on
  // every call.  Every member starts at zero, so the 16 MB of this struct
  // take no room in the library file (a non-zero initial value here would
  // store the whole struct in it).
  FortranArray1<double, 51> VALSMISC2;
  int IMIN1 = 0;
  double SHIFT = 0.0;
};

// The one instance, with process lifetime.  Calls of VARN_DLL must not overlap.
CoreWorkArrays& core_work();

}  // namespace varn::core
