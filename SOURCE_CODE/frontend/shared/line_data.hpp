// Storage of the standalone program for one survey line: the control
// parameters of the parameter record and the station and result arrays, with
// the fixed extents of the processing request.  The arrays are large (about
// 6 MB); create one LineData per run (e.g. with std::make_unique), not on the
// stack.
#pragma once

#include <algorithm>
#include <array>
#include <string>

#include "base/constants.hpp"
#include "base/fortran_view.hpp"

namespace varn::frontend {

inline constexpr float NO_FIELD_VALUE = -1.0e9f;
inline constexpr int NUM_SPLIT_UNDEFINED = -999999;

// Station values below this mark a missing reading in the exporting
// software's convention; the processing knows only NULL
// (replace_invalid_values).
inline constexpr float kInvalidBelow = -1.0e29f;

// Keyword values of the parameter record (after the reader's repairs).
struct ControlParameters {
  int NTIMMAX = 0;
  int MAXARRAYCHAN = 0;
  int OUTPUTFMT = 7;
  std::array<bool, 3> OUTPUTFMTFLAGS{};  // main file, ".FLA", ".ARR"
  int ISURV = 0;
  float RXAREA = 0.0f;
  float PCERR = 0.0f;
  float PERT = 0.0f;
  float TOL = 0.0f;
  float CUTOFF = 0.0f;
  int ITMAX = 0;
  float SIG_ST = 0.0f;
  float MINDELTA = 0.0f;  // keyword value; LineData::MINDELTA holds it per station
  int INST = 0;
  int NOPULS = 0;
  float OFFTIM = 0.0f;
  int ISHARP = 0;  // keyword SHARPEN
  int NUM_SPLIT = NUM_SPLIT_UNDEFINED;
  int IDAT = 0;
  int IMODE = 0;
  int IEDIT = 0;
  float RON = 0.0f;
  float ROFF = 0.0f;
  int TXTURNS = 0;
  int RXTURNS = 0;
  int NCX = 0;
  int NCY = 0;
  float DEC = NO_FIELD_VALUE;
  float INC = NO_FIELD_VALUE;
  float AMB = NO_FIELD_VALUE;
  int DEPTHRL = 0;
  float XOFF = 0.0f;
  float YOFF = 0.0f;
};

// Station arrays as read from the input file, and the result arrays of the
// processing call.  Indexed NAME(station, channel), 1-based.
struct LineData {
  ControlParameters par;
  std::string HEADERCOMMENT;  // line 1 of the input file

  int NSTN = 0, NSTNX = 0, NSTNY = 0, NSTNZ = 0;
  FortranArray1<float, MAX_CHANNELS> TIMES_IN, CHW_IN, TIMES_INVARN;
  FortranArray1<int, MAX_STATIONS> NCHNLX, NCHNLY, NCHNLZ, NTXVERTEX, NRXPOINT;
  FortranArray2<float, MAX_STATIONS, N_LOOP_VERTICES> TXX, TXY, TXZ;
  FortranArray1<float, MAX_STATIONS> RXX, RXY, RXZ, V_P, MINDELTA;
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> VX_DATA, VY_DATA, VZ_DATA;
  FortranArray1<double, MAX_STATIONS> TXCURRENT, HTOT, HSENSOR;

  // Results of VARN_DLL.
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS> COND_OUT, DEP_OUT, TIM_OUT;
  FortranArray1<int, MAX_STATIONS> NTOT_OUT;
  FortranArray2<float, MAX_STATIONS, 2> COORDEN, MIDPT;
  FortranArray2<float, MAX_STATIONS, N_CRIT> CRIT_TAU;
  FortranArray1<float, 4> AUXVEC;
  int NCSFAIL = 0;
  int IERR = 0;

  // Preparation of the line for the processing call and its results.
  int LINEDIR = 0;       // line direction: 1 east, 2 north, 0 undetermined
  float DIRCOS = 0.0f;   // |cosine| of the line against that axis (not used further)
  float TSHIFT = 0.0f;   // half the turn-off ramp added to the channel times, ms
  int NCHMAX = 0;        // largest channel count after processing (+ NUM_SPLIT)
};

// A station or channel count as far as the arrays above can hold it: a count
// read from a record or handed back by the processing is clamped to
// 0..MAX_STATIONS (0..MAX_CHANNELS) before it bounds a loop over them.
inline int stations(int n) { return std::clamp(n, 0, MAX_STATIONS); }
inline int stations(const LineData& L) { return stations(L.NSTN); }
inline int channels(int n) { return std::clamp(n, 0, MAX_CHANNELS); }

}  // namespace varn::frontend
