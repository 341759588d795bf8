// Reader of the input file: one survey line's control parameters, channel
// times and station records.
//
// File layout, line by line:
//   1     comment (kept in HEADERCOMMENT and echoed)
//   2     anything (discarded)
//   3     parameter record (EXTRACTPARAMETERS), then the parameter checks
//   4     channel times:  any text up to the first "=", then NTIMMAX times (ms)
//   5     channel widths: the same layout
//   6     column header, checked name by name
//   7 on  data records, one per station and field component; blank lines
//         skipped; to the end of the file
// Lines are read whole up to a cap far above any record (kMaxRecordLength in
// text_input.hpp), and a line ending in CR LF is read as one ending in LF.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/input_checks.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

// Reads the whole input file from `input` (opened by the caller, positioned
// at its first line) into `line`, echoing on standard output as it goes.
//
// On exit (the reader returns only when the whole file was read without
// error): line.par the control parameters after the checks and repairs;
// line.HEADERCOMMENT line 1 (at most REC_LEN characters); TIMES_IN, CHW_IN
// entries 1..NTIMMAX (0.0 above), the times strictly increasing (UTEM files,
// late channel first, reversed); NSTNX, NSTNY, NSTNZ the records per
// component; NSTN the number of stations (1 or more); NCHNLX/Y/Z the channel
// count per station (0 where no record was read, never above NTIMMAX);
// NTXVERTEX 4 and NRXPOINT 1 everywhere; TXX..RXZ the geometry of the records
// (stations that no record reaches keep their values on entry); VX/VY/VZ_DATA
// the channel values (0.0 wherever nothing was read); TXCURRENT, V_P (IMODE 3)
// and HTOT, HSENSOR (IMODE 5, Z records); MINDELTA the keyword value in every
// element; IERR 0.
// Returns the line plan of the parameter record as read (EXTRACTPARAMETERS
// makes it), which every later stage takes in place of asking the controls
// that the run changes on its way.
//
// Every failure ends the run inside the reader (RunStopped, exit status 1):
//   - coded errors (5, 6, 7, 11, 12, 16, 17, 19, 30..52) through `report`;
//     the warning 93 is reported through it and the run goes on;
//   - a missing keyword, a wrong column header, mismatched component counts,
//     a line without stations, an invalid turn count, NTIMMAX below 1, a
//     negative CUTOFF, ITMAX or NOPULS beyond their bounds, a fit control
//     without which there is no model (check_fit_controls), a
//     channel time that is not positive after the ramp shift (time + ROFF/2),
//     channel times that do not increase strictly (check_channel_times), a
//     record with more channels than NTIMMAX, a UTEM Z record with fewer
//     channels than NTIMMAX: a message block, a pause and a stop;
//   - a read failure (a value that is not a finite number of its type, an
//     empty field among the values read (a comma with no value before it, in
//     the times, the widths or a data record), a line that ends before all
//     its values are read, the end of the file before the column header, a
//     negative channel count, a line longer than kMaxRecordLength, an input
//     error of the stream): a read-error report on standard error naming the
//     line and the value, at once.
LinePlan READINPUTDATA(std::istream& input, LineData& line, ErrorReport& report);

// Replaces every CHAROLD in STRING by CHARNEW (nothing when they are equal).
void REPLACECHARACTER(std::string& STRING, char CHAROLD, char CHARNEW);

}  // namespace varn::frontend
