// The reader's checks: what the input file must hold for the processing to
// have a line, each ending the run with its message block, a pause and a
// stop (exit status 1) when it fails.
#pragma once

#include <string>
#include <string_view>

#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {

// Checks that the next blank-separated token of HEADERLINE begins with
// HEADERNAME (trailing blanks of the name ignored).
// On entry: HEADERLINE the rest of the upper-cased header.  On exit: the
// token dropped and the rest shifted to start at its first non-blank.
// A token that does not match writes the column-header block, pauses and
// stops the run.
void CHECKCOLUMHEADER(std::string_view HEADERNAME, std::string& HEADERLINE);

// Sets NSTN from the record counts of the components in use (the station
// records of IMODE, line_plan.hpp) and checks that
// those components have the same number of records; a failed check writes
// its message, pauses and stops.  A line without any station of the
// components in use (NSTN 0) stops the same way.
void CHECKCOMPONENTCOUNT(int IMODE, int& NSTN, int NSTNX, int NSTNY, int NSTNZ,
                         int NCX, int NCY);

// Message lines, pause and stop for a component with fewer records than the
// others (X, Y, Z) or with none at all (X, Y).
[[noreturn]] void BAILOUTXCMP();
[[noreturn]] void BAILOUTYCMP();
[[noreturn]] void BAILOUTZCMP();
[[noreturn]] void BAILOUTXCMPNODATA();
[[noreturn]] void BAILOUTYCMPNODATA();

namespace reader {

// The processing takes the logarithm of every channel time it sees: the
// file's time plus half the ramp-off time (TSHIFT, added by the main program
// in single precision).  A time that is 0 or less there (a "/" in the times
// line leaves later times at 0.0) stops the run before any record is read;
// so do channel times 1..NTIMMAX that do not increase strictly in the order
// the processing sees them (for UTEM, plan.utem, whose times are reversed
// after the records are read: that do not decrease strictly in the file).
// The block names the two channels by their place on the times line.
void check_channel_times(const LineData& d, const LinePlan& plan);

// UTEM Z channels are reversed against the channel times, which lines them
// up only when a Z record holds a value for every channel time: a record of
// NCH < NTIMMAX channels (at input line `line_number`) stops the run.
[[noreturn]] void utem_channel_count_stop(int line_number, int NCH, int NTIMMAX);

// Channels beyond NTIMMAX have no channel time: a record of NCH > NTIMMAX
// channels (at input line `line_number`) stops the run.
[[noreturn]] void channel_count_stop(int line_number, int NCH, int NTIMMAX);

}  // namespace reader
}  // namespace varn::frontend
