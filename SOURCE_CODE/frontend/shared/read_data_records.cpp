// The data records of the input file and the UTEM channel order.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/errorstringlist.hpp"
#include "fortio/fortran_format.hpp"
#include "frontend/shared/input_checks.hpp"
#include "frontend/shared/input_console.hpp"
#include "frontend/shared/input_records.hpp"
#include "frontend/shared/prepare_line.hpp"
#include "frontend/shared/read_input_data.hpp"

namespace varn::frontend::reader {
namespace {

using fortio::ListRead;
using fortio::ListWrite;

inline constexpr int IERR_COMPONENT_FLAG = 16;

// ---------------------------------------------------------------------------
// Data records.

enum class Component { X, Y, Z };

// The arrays of one field component.
struct ComponentArrays {
  char letter;
  int& count;
  FortranArray1<int, MAX_STATIONS>& NCHNL;
  FortranArray2<float, MAX_STATIONS, MAX_CHANNELS>& V;
};

ComponentArrays arrays_of(Component c, LineData& d) {
  switch (c) {
    case Component::X: return {'X', d.NSTNX, d.NCHNLX, d.VX_DATA};
    case Component::Y: return {'Y', d.NSTNY, d.NCHNLY, d.VY_DATA};
    case Component::Z: break;
  }
  return {'Z', d.NSTNZ, d.NCHNLZ, d.VZ_DATA};
}

// Where the component flag stands in a record, and which component it names.
struct ComponentFlag {
  Component component;
  std::size_t at;  // the blank before the letter
};

// The component flag: a capital X, Y or Z standing alone between blanks,
// searched in that order over the whole record.  A record without one is
// error 16.
ComponentFlag find_component_flag(std::string_view rec, LineData& d, ErrorReport& report) {
  constexpr std::pair<std::string_view, Component> kFlags[] = {
      {" X ", Component::X}, {" Y ", Component::Y}, {" Z ", Component::Z}};
  for (const auto& [text, component] : kFlags) {
    const std::size_t at = rec.find(text);
    if (at != std::string_view::npos) return {component, at};
  }
  d.IERR = IERR_COMPONENT_FLAG;
  trap_error(report, IERR_COMPONENT_FLAG);
}

// The record's station in its component: the counter, checked (error 5
// beyond MAX_STATIONS) before anything of the record is stored.
int next_station(const ComponentArrays& c, LineData& d, ErrorReport& report) {
  const int n = ++c.count;
  if (n > MAX_STATIONS) {
    say_blank();
    say(ListWrite() << std::string("NSTN") + c.letter + " exceeds max allowed"
                    << static_cast<std::int32_t>(MAX_STATIONS));
    d.IERR = IERR_TOO_MANY_STATIONS;
    trap_error(report, IERR_TOO_MANY_STATIONS);
  }
  return n;
}

// Fields 1-15 from the start of the record: loop vertices and receiver of
// station n.
void read_geometry(std::string_view fields, const Where& where, LineData& d, int n) {
  constexpr std::string_view kGeometryNames[] = {
      "LV1X", "LV2X", "LV3X", "LV4X", "LV1Y", "LV2Y", "LV3Y", "LV4Y",
      "LV1Z", "LV2Z", "LV3Z", "LV4Z", "RXX",  "RXY",  "RXZ"};
  std::array<float*, 15> geometry{};
  for (int v = 1; v <= N_LOOP_VERTICES; ++v) {
    geometry[v - 1] = &d.TXX(n, v);
    geometry[v + 3] = &d.TXY(n, v);
    geometry[v + 7] = &d.TXZ(n, v);
  }
  geometry[12] = &d.RXX(n);
  geometry[13] = &d.RXY(n);
  geometry[14] = &d.RXZ(n);
  ListRead head(fields);
  for (std::size_t f = 0; f < geometry.size(); ++f) {
    read_number(head, fields, *geometry[f], where, [&] {
      return "field " + std::to_string(f + 1) + " (" + std::string(kGeometryNames[f]) +
             "), a real number";
    });
  }
}

// Fields 17 on start after the flag and the separator that follows it
// (blanks with at most one comma).
std::size_t values_after_flag(std::string_view fields, std::size_t flag) {
  std::size_t start = flag + 2;
  for (bool comma = false; start < fields.size(); ++start) {
    if (fields[start] == ',' && !comma) {
      comma = true;
    } else if (fields[start] != ' ') {
      break;
    }
  }
  return start;
}

std::string describe_channel_count(char letter) {
  return std::string("the number of channels NCH after the component flag ") + letter +
         " (an integer)";
}

// The channel count NCH of station n, read and checked before any channel
// value is read: above MAX_CHANNELS error 6; negative, a read failure (no
// count of channels: the later stages take counts of 0 or more); above
// NTIMMAX, a stop (those channels would have no channel time).
int read_channel_count(std::string_view tail, const Where& tail_where, const ComponentArrays& c,
                       int n, LineData& d, ErrorReport& report) {
  ListRead first(tail);
  read_number(first, tail, c.NCHNL(n), tail_where,
              [&] { return describe_channel_count(c.letter); });
  if (c.NCHNL(n) > MAX_CHANNELS) {
    d.IERR = IERR_TOO_MANY_CHANNELS;
    trap_error(report, IERR_TOO_MANY_CHANNELS);
  }
  if (c.NCHNL(n) < 0) {
    read_failure(tail_where.line, tail_where.kind,
                 std::string("the number of channels NCH after the component flag ") +
                     c.letter + " (an integer, 0 or more)",
                 found_at(tail, 0));
  }
  const int NCH = c.NCHNL(n);
  if (NCH > d.par.NTIMMAX) channel_count_stop(tail_where.line, NCH, d.par.NTIMMAX);
  return NCH;
}

// The fields between NCH and CH1 that the plan's records hold, of station n.
void read_record_fields(ListRead& in, std::string_view tail, const Where& tail_where,
                        const LinePlan& plan, Component component, LineData& d, int n) {
  if (plan.record_fields == RecordFields::SamsonCurrent) {
    read_number(in, tail, d.TXCURRENT(n), tail_where,
                [] { return std::string("the transmitter current TXI after NCH (a real number)"); });
    read_number(in, tail, d.V_P(n), tail_where,
                [] { return std::string("the value V_P after TXI (a real number)"); });
  }
  if (plan.record_fields == RecordFields::UtemFields && component == Component::Z) {
    read_number(in, tail, d.HTOT(n), tail_where,
                [] { return std::string("the total field HTOTAL after NCH (a real number)"); });
    read_number(in, tail, d.HSENSOR(n), tail_where,
                [] { return std::string("the sensor field HSENSOR after HTOTAL (a real number)"); });
  }
}

// CH1..CH<NCH> of station n: station values, of which one below the
// single-precision range is a missing reading.
void read_channel_values(ListRead& in, std::string_view tail, const Where& tail_where,
                         const ComponentArrays& c, int n, int NCH) {
  for (int k = 1; k <= NCH; ++k) {
    read_station_value(in, tail, c.V(n, k), tail_where, [&] {
      return "channel value CH" + std::to_string(k) + " of NCH = " + std::to_string(NCH) +
             " (a real number)";
    });
  }
}

// One data record.  `rec` is the record with tabs and commas made blanks, in
// which the component flag is searched; `fields` the same record with its
// commas kept (character for character the same places), from which the
// values are read, so that a comma with no value before it is found as an
// empty field instead of vanishing among blanks.
void read_data_record(std::string_view rec, std::string_view fields, int line_number,
                      LineData& d, const LinePlan& plan, ErrorReport& report) {
  const Where where{line_number, "data record"};
  const ComponentFlag flag = find_component_flag(rec, d, report);
  const ComponentArrays c = arrays_of(flag.component, d);
  const int n = next_station(c, d, report);
  read_geometry(fields, where, d, n);

  const std::size_t start = values_after_flag(fields, flag.at);
  const std::string_view tail = fields.substr(start);
  const Where tail_where{line_number, where.kind, start};
  const int NCH = read_channel_count(tail, tail_where, c, n, d, report);
  // The values after the flag in one read: NCH again (read ahead and checked
  // above), the record's fields, the channels.
  ListRead in(tail);
  int nch_again = NCH;
  read_number(in, tail, nch_again, tail_where, [&] { return describe_channel_count(c.letter); });
  read_record_fields(in, tail, tail_where, plan, flag.component, d, n);
  read_channel_values(in, tail, tail_where, c, n, NCH);

  // UTEM Z channels are later reversed against the channel times, which lines
  // them up only when the record holds a value for every channel time.
  if (plan.utem && flag.component == Component::Z && NCH < d.par.NTIMMAX) {
    utem_channel_count_stop(line_number, NCH, d.par.NTIMMAX);
  }
}

template <class T, int N>
void reverse_first(FortranArray1<T, N>& a, int count) {
  for (int i = 1; i <= count / 2; ++i) std::swap(a(i), a(count + 1 - i));
}

}  // namespace

void read_data_records(InputLines& lines, LineData& d, const LinePlan& plan,
                       ErrorReport& report) {
  d.NSTNX = d.NSTNY = d.NSTNZ = 0;
  std::string rec, fields;
  while (lines.next(rec, "data record")) {
    REPLACECHARACTER(rec, '\t', ' ');
    fields = rec;
    REPLACECHARACTER(rec, ',', ' ');
    if (rec.find_first_not_of(' ') == std::string::npos) continue;
    // The blank that pads every record: a flag at the very end of a line
    // still stands between blanks.
    rec += ' ';
    fields += ' ';
    read_data_record(rec, fields, lines.number(), d, plan, report);
  }
}

void write_station_counts(const LineData& d) {
  say_blank();
  say(ListWrite() << "stations read: X-component =" << static_cast<std::int32_t>(d.NSTNX));
  say(ListWrite() << "stations read: Y-component =" << static_cast<std::int32_t>(d.NSTNY));
  say(ListWrite() << "stations read: Z-component =" << static_cast<std::int32_t>(d.NSTNZ));
  say_blank();
}

void reorder_utem(LineData& d) {
  const int NTIMMAX = d.par.NTIMMAX;
  for (int l = 1; l <= d.NSTNZ; ++l) {
    for (int m = 2; m <= d.NCHNLZ(l); ++m) {
      // A missing reading is no field value to scale: it stays as written,
      // for the preparation of the line to make NULL.  Scaled, -9999999
      // would turn into a large reading of the wrong sign, and -1.0e30 times
      // an HTOTAL below 0.02 would rise above the mark of missing readings.
      if (is_missing_reading(d.VZ_DATA(l, m))) continue;
      const double scaled = static_cast<double>(d.VZ_DATA(l, m)) * (5.0 * d.HTOT(l));
      if (!(std::fabs(scaled) <= static_cast<double>(FLT_MAX))) {
        say_blank();
        say(ListWrite() << ">>>>> ERROR - UTEM Z station" << static_cast<std::int32_t>(l)
                        << ", channel" << static_cast<std::int32_t>(m)
                        << ": 5 x HTOTAL x value exceeds the single-precision range");
        say_blank();
        say("Stopped on error - UTEM scaling");
        pause_and_stop();
      }
      d.VZ_DATA(l, m) = static_cast<float>(scaled);
    }
  }
  reverse_first(d.TIMES_IN, NTIMMAX);
  reverse_first(d.CHW_IN, NTIMMAX);
  for (int l = 1; l <= d.NSTNZ; ++l) {
    const int NCH = d.NCHNLZ(l);
    for (int i = 1; i <= NCH / 2; ++i) std::swap(d.VZ_DATA(l, i), d.VZ_DATA(l, NCH + 1 - i));
    d.NCHNLZ(l) = NCH - 1;
  }
}

}  // namespace varn::frontend::reader
