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

// Reads every data record to the end of the file (blank lines skipped) into
// the arrays of its component: NSTNX/Y/Z count the records, NCHNLX/Y/Z,
// VX/VY/VZ_DATA, the geometry and the fields the plan's records hold; a
// channel value below the single-precision range is a missing reading
// (read_station_value).  A record without a component flag (16), with too
// many stations (5) or channels (6) is reported through `report`; a value
// that cannot be read or an empty field (a comma with no value before it)
// among the values read is a read failure; a record with more channels than
// NTIMMAX stops the run (channel_count_stop).
void read_data_records(InputLines& lines, LineData& d, const LinePlan& plan,
                       ErrorReport& report);

// The record counts per component.
void write_station_counts(const LineData& d);

// UTEM data: CH1 is the late-time channel.  The Z data are scaled by 5 x the
// total field (channel 1 and missing readings excepted), then times, widths
// and Z channels are reversed to run from early to late, and the file's CH1
// is dropped.
void reorder_utem(LineData& d);

}  // namespace varn::frontend::reader
