// The data records of the input file (line 7 on): one per station and field
// component, read into the component's arrays, then the UTEM channel order.
//
// Internal to the reader (read_input_data.cpp).
#pragma once

#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/input_lines.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend::reader {

// Records whose channel count exceeded NTIMMAX (their extra channels have no
// channel time and are not kept).
struct CutRecords {
  int count = 0;
  int first_line = 0;
};

// Reads every data record to the end of the file (blank lines skipped) into
// the arrays of its component: NSTNX/Y/Z count the records, NCHNLX/Y/Z,
// VX/VY/VZ_DATA, the geometry and the fields the plan's records hold.
// A record without a component flag (16), with too many stations (5) or
// channels (6) is reported through `report`; a value that cannot be read is
// a read failure.  Records with more channels than NTIMMAX keep their first
// NTIMMAX; `cut` counts them.
void read_data_records(InputLines& lines, LineData& d, const LinePlan& plan,
                       ErrorReport& report, CutRecords& cut);

// The record counts per component, and the warning for records cut to
// NTIMMAX channels.
void write_station_counts(const LineData& d, const CutRecords& cut);

// UTEM data: CH1 is the late-time channel.  The Z data are scaled by 5 x the
// total field (channel 1 excepted), then times, widths and Z channels are
// reversed to run from early to late, and the file's CH1 is dropped.
void reorder_utem(LineData& d);

}  // namespace varn::frontend::reader
