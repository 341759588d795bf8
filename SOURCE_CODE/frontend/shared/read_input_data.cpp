// Reader of the input file.
//
// The reader runs as a flat sequence of stages: comment, parameter record and
// checks, channel times and widths, column header, data records, the UTEM
// reordering, the component rules.  It stops the run at the first error; the
// only repairs (parameter defaults, channel counts above NTIMMAX) are
// announced on the console.
#include "frontend/shared/read_input_data.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <type_traits>

#include "base/errorstringlist.hpp"
#include "fortio/fortran_format.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/extract_parameters.hpp"
#include "frontend/shared/input_console.hpp"
#include "frontend/shared/param_check.hpp"
#include "frontend/shared/text_input.hpp"

namespace varn::frontend {
namespace {

using fortio::ListRead;
using fortio::ListWrite;
using fortio::ReadStatus;

inline constexpr int IERR_COMPONENT_FLAG = 16;
inline constexpr int IERR_COMPONENT_PROBLEM = 17;

// ---------------------------------------------------------------------------
// Lines of the input file, counted so that a read error can name its line.
class InputLines {
 public:
  explicit InputLines(std::istream& in) : in_(in) {}

  // Reads the next line whole; false at the end of the file.  An input error
  // of the stream and a line holding NUL bytes (a binary file) are read
  // failures, not an end of file.
  bool next(std::string& line, std::string_view kind) {
    switch (read_record_checked(in_, line)) {
      case RecordStatus::Ok:
        ++number_;
        return true;
      case RecordStatus::Binary:
        ++number_;
        read_failure(number_, kind, "a line of text", "binary data (NUL bytes)");
      case RecordStatus::TooLong:
        ++number_;
        read_failure(number_, kind,
                     "a line of at most " + std::to_string(kMaxRecordLength) + " characters",
                     "a longer line (no line end within " + std::to_string(kMaxRecordLength) +
                         " characters)");
      case RecordStatus::Error:
        read_failure(number_ + 1, kind, "a readable line",
                     "an input/output error of the file");
      case RecordStatus::EndOfFile:
        break;
    }
    return false;
  }

  // Reads a line that the file must hold; the end of the file before it is a
  // read failure.
  void require(std::string& line, std::string_view kind) {
    if (!next(line, kind)) {
      read_failure(number_ + 1, kind,
                   "the " + std::string(kind) +
                       "; an input file starts with six lines (comment, a second "
                       "line, parameter record, channel times, channel widths, "
                       "column header) before its data records",
                   "end of file");
    }
  }

  int number() const { return number_; }

 private:
  std::istream& in_;
  int number_ = 0;
};

struct Where {
  int line;
  std::string_view kind;
};

// Reads one free-format value into v.  A "/" leaves v (and every later value
// of the same read) unchanged.  A missing value, text that is not a number of
// T, and a value that is not finite (the processing never sees a NaN or an
// infinity) end the run with a read-error report; describe() tells what was
// expected.
template <class T, class Describe>
void read_number(ListRead& in, std::string_view text, T& v, const Where& where,
                 Describe describe) {
  const std::size_t before = in.position();
  T value = v;
  const ReadStatus status = in.next(value);
  if (status == ReadStatus::Slashed) return;
  bool finite = true;
  if constexpr (std::is_floating_point_v<T>) finite = std::isfinite(value);
  if (status == ReadStatus::Failed || !finite) {
    std::string found = found_at(text, before);
    if (status == ReadStatus::Ok) found += " (not a finite number)";
    read_failure(where.line, where.kind, describe(), found);
  }
  v = value;
}

template <class T>
constexpr const char* type_name() {
  return std::is_floating_point_v<T> ? "a real number" : "an integer";
}

// ---------------------------------------------------------------------------
// Header lines.

void read_comment(InputLines& lines, LineData& d) {
  std::string comment;
  lines.require(comment, "comment line");
  // HEADERCOMMENT is a text of REC_LEN characters; a comment holds no values,
  // so a longer one loses only its tail.
  if (comment.size() > static_cast<std::size_t>(REC_LEN)) comment.resize(REC_LEN);
  d.HEADERCOMMENT = comment;
  const std::size_t last = comment.find_last_not_of(' ');
  say(ListWrite() << "Comment    "
                  << std::string_view(comment).substr(
                         0, last == std::string::npos ? 0 : last + 1));
}

void read_parameters(InputLines& lines, LineData& d, ErrorReport& report) {
  std::string line;
  lines.require(line, "second header line");
  lines.require(line, "parameter record");
  EXTRACTPARAMETERS(line, d.par, d.MINDELTA.view());
  check_parameters(d.par, d.IERR, report);
  check_fit_controls(d.par);
}

// Channel times (line 4) or widths (line 5): NTIMMAX values after the first
// "=" of the line (from its first character when it holds none).
void read_channel_line(InputLines& lines, std::string_view kind,
                       FortranArray1<float, MAX_CHANNELS>& values, int NTIMMAX) {
  std::string line;
  lines.require(line, kind);
  const std::size_t eq = line.find('=');
  const std::string_view text =
      eq == std::string::npos ? std::string_view(line) : std::string_view(line).substr(eq + 1);
  ListRead in(text);
  const Where where{lines.number(), kind};
  for (int k = 1; k <= NTIMMAX; ++k) {
    read_number(in, text, values(k), where, [&] {
      return "value " + std::to_string(k) + " of the NTIMMAX = " +
             std::to_string(NTIMMAX) + " values after the \"=\" (a real number, ms)";
    });
  }
}

// The processing takes the logarithm of every channel time it sees: the
// file's time plus half the ramp-off time (TSHIFT, added by the main program
// in single precision).  A time that is 0 or less there (a "/" in the times
// line leaves later times at 0.0) stops the run before any record is read.
void check_channel_times(const LineData& d) {
  const float TSHIFT = 0.5f * d.par.ROFF;
  for (int k = 1; k <= d.par.NTIMMAX; ++k) {
    const float t = d.TIMES_IN(k) + TSHIFT;
    if (t > 0.0f) continue;
    const std::string_view dashes = "------------------------------------------------------";
    say_blank();
    say(dashes);
    say(">>>>> ERROR - Channel time not positive on input file");
    say(ListWrite() << "      channel" << static_cast<std::int32_t>(k)
                    << ": time + ROFF/2 =" << t << " ms");
    say("      Every channel time after the ramp must be above 0.");
    say(dashes);
    say_blank();
    say("Stopped on error - channel times");
    pause_and_stop();
  }
}

void read_column_header(InputLines& lines, int IMODE) {
  std::string header;
  lines.require(header, "column header");
  TOUPPERCASE(header);
  REPLACECHARACTER(header, '\t', ' ');
  REPLACECHARACTER(header, ',', ' ');
  constexpr std::string_view kNames[] = {"LV1X", "LV2X", "LV3X", "LV4X", "LV1Y", "LV2Y",
                                         "LV3Y", "LV4Y", "LV1Z", "LV2Z", "LV3Z", "LV4Z",
                                         "RXX",  "RXY",  "RXZ",  "CMP",  "NCH"};
  for (std::string_view name : kNames) CHECKCOLUMHEADER(name, header);
  if (IMODE == 3) {
    CHECKCOLUMHEADER("TXI", header);
    CHECKCOLUMHEADER("V_P", header);
  }
  if (IMODE == 5) {
    CHECKCOLUMHEADER("HTOTAL", header);
    CHECKCOLUMHEADER("HSENSOR", header);
  }
  CHECKCOLUMHEADER("CH1", header);
}

void write_information_boxes(LineData& d) {
  say("-----reading data-----");
  constexpr std::pair<std::string_view, std::string_view> kLayoutBox[] = {
      {" ____________________________________________________",
       "________________________ "},
      {"| At present, for each data record a fixed column",
       " sequence is assumed;       |"},
      {"| LV1X LV2X LV3X LV4X        (4 Tx vertices X-coords)",
       " then                   |"},
      {"| LV1Y LV2Y LV3Y LV4Y        (4 Tx vertices Y-coords)",
       " then                   |"},
      {"| LV1Z LV2Z LV3Z LV4Z        (4 Tx vertices Z-coords)",
       " then                   |"},
      {"| RxX RxY RxZ                (Rx coordinates)        ",
       " then                   |"},
      {"| CMP NCH CH1 CH2...         ",
       "(Component,NumberChannels,ChanData)             |"},
      {"|     or for Samson data (IMODE=3);                  ",
       "                        |"},
      {"| CMP NCH TXI V_P CH1 CH2...",
       "(Component,NumberChannels,Current,Volts,ChanData)|"},
      {"|     or for UTEM data (IMODE=5);                    ",
       "                        |"},
      {"| CMP NCH HTOTAL HSENSOR CH1 CH2...",
       "(Component,NumberChannels,Ht,Hs,ChanData) |"},
      {"|     note: for UTEM, CH1 is the LATE TIME channel.  ",
       "                        |"},
      {"|____________________________________________________",
       "________________________|"},
  };
  for (const auto& [left, right] : kLayoutBox) say(ListWrite() << left << right);

  d.NTXVERTEX.fill(N_LOOP_VERTICES);
  d.NRXPOINT.fill(1);

  constexpr std::string_view kSortBox[] = {
      " ___________________________________________________ ",
      "| At present, data records are assumed to be sorted |",
      "| either on COMPONENT     then RX COORDINATE        |",
      "| or     on RX COORDINATE then COMPONENT            |",
      "|___________________________________________________|",
  };
  for (std::string_view text : kSortBox) say(text);
}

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

// Records whose channel count exceeded NTIMMAX (their extra channels have no
// channel time and are not kept).
struct CutRecords {
  int count = 0;
  int first_line = 0;
};

[[noreturn]] void utem_channel_count_stop(int line_number, int NCH, int NTIMMAX) {
  const std::string_view dashes = "------------------------------------------------------";
  say_blank();
  say(dashes);
  say(">>>>> ERROR - UTEM Z record with fewer channels than NTIMMAX");
  say(ListWrite() << "      input line" << static_cast<std::int32_t>(line_number)
                  << ": NCH =" << static_cast<std::int32_t>(NCH)
                  << ", NTIMMAX =" << static_cast<std::int32_t>(NTIMMAX));
  say("      UTEM channels are reversed against the channel times,");
  say("      which needs all NTIMMAX channels in every Z record.");
  say(dashes);
  say_blank();
  say("Stopped on error - UTEM channel count");
  pause_and_stop();
}

void read_data_record(std::string_view rec, int line_number, LineData& d,
                      ErrorReport& report, CutRecords& cut) {
  const ControlParameters& par = d.par;
  const Where where{line_number, "data record"};

  // The component flag: a capital X, Y or Z standing alone between blanks,
  // searched in that order over the whole record.
  Component component{};
  std::size_t flag = rec.find(" X ");
  if (flag != std::string_view::npos) {
    component = Component::X;
  } else if ((flag = rec.find(" Y ")) != std::string_view::npos) {
    component = Component::Y;
  } else if ((flag = rec.find(" Z ")) != std::string_view::npos) {
    component = Component::Z;
  } else {
    d.IERR = IERR_COMPONENT_FLAG;
    trap_error(report, IERR_COMPONENT_FLAG);
  }
  ComponentArrays c = arrays_of(component, d);

  // The station counter is checked before anything of the record is stored.
  const int n = ++c.count;
  if (n > MAX_STATIONS) {
    say_blank();
    say(ListWrite() << std::string("NSTN") + c.letter + " exceeds max allowed"
                    << static_cast<std::int32_t>(MAX_STATIONS));
    d.IERR = IERR_TOO_MANY_STATIONS;
    trap_error(report, IERR_TOO_MANY_STATIONS);
  }

  // Fields 1-15 from the start of the record: loop vertices and receiver.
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
  ListRead head(rec);
  for (std::size_t f = 0; f < geometry.size(); ++f) {
    read_number(head, rec, *geometry[f], where, [&] {
      return "field " + std::to_string(f + 1) + " (" + std::string(kGeometryNames[f]) +
             "), a real number";
    });
  }

  // Fields 17 on start right after the flag's trailing blank.  The channel
  // count is checked before any channel value is read.
  const std::string_view tail = rec.substr(flag + 3);
  const auto describe_nch = [&] {
    return std::string("the number of channels NCH after the component flag ") +
           c.letter + " (an integer)";
  };
  {
    ListRead first(tail);
    read_number(first, tail, c.NCHNL(n), where, describe_nch);
  }
  if (c.NCHNL(n) > MAX_CHANNELS) {
    d.IERR = IERR_TOO_MANY_CHANNELS;
    trap_error(report, IERR_TOO_MANY_CHANNELS);
  }
  // A negative count is no count of channels; the later stages take channel
  // counts of 0 or more.
  if (c.NCHNL(n) < 0) {
    read_failure(line_number, where.kind,
                 std::string("the number of channels NCH after the component flag ") +
                     c.letter + " (an integer, 0 or more)",
                 found_at(tail, 0));
  }
  const int NCH = c.NCHNL(n);

  ListRead in(tail);
  int nch_again = NCH;
  read_number(in, tail, nch_again, where, describe_nch);
  if (par.IMODE == 3) {
    read_number(in, tail, d.TXCURRENT(n), where,
                [] { return std::string("the transmitter current TXI after NCH (a real number)"); });
    read_number(in, tail, d.V_P(n), where,
                [] { return std::string("the value V_P after TXI (a real number)"); });
  }
  if (par.IMODE == 5 && component == Component::Z) {
    read_number(in, tail, d.HTOT(n), where,
                [] { return std::string("the total field HTOTAL after NCH (a real number)"); });
    read_number(in, tail, d.HSENSOR(n), where,
                [] { return std::string("the sensor field HSENSOR after HTOTAL (a real number)"); });
  }
  for (int k = 1; k <= NCH; ++k) {
    read_number(in, tail, c.V(n, k), where, [&] {
      return "channel value CH" + std::to_string(k) + " of NCH = " + std::to_string(NCH) +
             " (a real number)";
    });
  }

  // UTEM Z channels are later reversed against the channel times, which lines
  // them up only when the record holds a value for every channel time.
  if (par.IMODE == 5 && component == Component::Z && NCH < par.NTIMMAX) {
    utem_channel_count_stop(line_number, NCH, par.NTIMMAX);
  }
  // Channels beyond NTIMMAX have no channel time: they are read (so the record
  // is checked whole) but not kept.
  if (NCH > par.NTIMMAX) {
    for (int k = par.NTIMMAX + 1; k <= NCH; ++k) c.V(n, k) = 0.0f;
    c.NCHNL(n) = par.NTIMMAX;
    if (cut.count++ == 0) cut.first_line = line_number;
  }
}

void read_data_records(InputLines& lines, LineData& d, ErrorReport& report,
                       CutRecords& cut) {
  d.NSTNX = d.NSTNY = d.NSTNZ = 0;
  std::string rec;
  while (lines.next(rec, "data record")) {
    REPLACECHARACTER(rec, '\t', ' ');
    REPLACECHARACTER(rec, ',', ' ');
    if (rec.find_first_not_of(' ') == std::string::npos) continue;
    // The blank that pads every record: a flag at the very end of a line
    // still stands between blanks.
    rec += ' ';
    read_data_record(rec, lines.number(), d, report, cut);
  }
}

void write_station_counts(const LineData& d, const CutRecords& cut) {
  say_blank();
  say(ListWrite() << "stations read: X-component =" << static_cast<std::int32_t>(d.NSTNX));
  say(ListWrite() << "stations read: Y-component =" << static_cast<std::int32_t>(d.NSTNY));
  say(ListWrite() << "stations read: Z-component =" << static_cast<std::int32_t>(d.NSTNZ));
  say_blank();
  if (cut.count > 0) {
    say(ListWrite() << ">>>>> WARNING:" << static_cast<std::int32_t>(cut.count)
                    << " data record(s) hold more channels than NTIMMAX ="
                    << static_cast<std::int32_t>(d.par.NTIMMAX));
    say(ListWrite() << ">>>>> (the first in input line"
                    << static_cast<std::int32_t>(cut.first_line) << ")");
    say(">>>>> Channels beyond NTIMMAX have no channel time and are not used.");
    say_blank();
  }
}

// ---------------------------------------------------------------------------
// UTEM data: CH1 is the late-time channel.  The Z data are scaled by 5 x the
// total field (channel 1 excepted), then times, widths and Z channels are
// reversed to run from early to late, and the file's CH1 is dropped.

template <class T, int N>
void reverse_first(FortranArray1<T, N>& a, int count) {
  for (int i = 1; i <= count / 2; ++i) std::swap(a(i), a(count + 1 - i));
}

void reorder_utem(LineData& d) {
  const int NTIMMAX = d.par.NTIMMAX;
  for (int l = 1; l <= d.NSTNZ; ++l) {
    for (int m = 2; m <= d.NCHNLZ(l); ++m) {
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

[[noreturn]] void component_count_stop(std::string_view text) {
  say(text);
  pause_and_stop();
}

}  // namespace

// ---------------------------------------------------------------------------

void REPLACECHARACTER(std::string& STRING, char CHAROLD, char CHARNEW) {
  if (CHAROLD == CHARNEW) return;
  std::replace(STRING.begin(), STRING.end(), CHAROLD, CHARNEW);
}

void CHECKCOLUMHEADER(std::string_view HEADERNAME, std::string& HEADERLINE) {
  const std::size_t last = HEADERNAME.find_last_not_of(' ');
  const std::string_view name =
      last == std::string_view::npos ? std::string_view() : HEADERNAME.substr(0, last + 1);
  HEADERLINE.erase(0, std::min(HEADERLINE.find_first_not_of(' '), HEADERLINE.size()));
  if (name.empty() || HEADERLINE.compare(0, name.size(), name) != 0) {
    const std::string_view dashes = "------------------------------------------------------";
    say_blank();
    say(dashes);
    say(">>>>> ERROR - Problem with column header on input file");
    say(ListWrite() << "      Header name: " << name);
    say("      may be missing,");
    say("      or it is out of order.");
    say(dashes);
    say_blank();
    say("Stopped on error - problem with column header");
    pause_and_stop();
  }
  HEADERLINE.erase(0, std::min(HEADERLINE.find(' '), HEADERLINE.size()));
  HEADERLINE.erase(0, std::min(HEADERLINE.find_first_not_of(' '), HEADERLINE.size()));
}

void BAILOUTXCMP() {
  say(">>>>> ERROR: fewer X component records in the data");
  say("             than other component(s).");
  say(">>>>> ERROR: fewer X component records than Y &/or Z");
  pause_and_stop();
}

void BAILOUTYCMP() {
  say(">>>>> ERROR: fewer Y component records in the data");
  say("             than other component(s).");
  say(">>>>> ERROR: fewer Y component records than X &/or Z");
  pause_and_stop();
}

void BAILOUTZCMP() {
  say(">>>>> ERROR: fewer Z component records in the data");
  say("             than other component(s).");
  say(">>>>> ERROR: fewer Z component records than X &/or Y");
  pause_and_stop();
}

void BAILOUTXCMPNODATA() {
  say(">>>>> ERROR: no X component records found in the data");
  pause_and_stop();
}

void BAILOUTYCMPNODATA() {
  say(">>>>> ERROR: no Y component records found in the data");
  pause_and_stop();
}

void CHECKCOMPONENTCOUNT(int IMODE, int& NSTN, int NSTNX, int NSTNY, int NSTNZ,
                         int NCX, int NCY) {
  // A component with records must have one per station; a component without
  // any record passes.
  const auto fewer = [&](int count) { return count >= 1 && count != NSTN; };
  if (IMODE == 0) {
    if (NCX == 1 && NCY == 1) {
      NSTN = std::max({NSTNX, NSTNY, NSTNZ});
      if (fewer(NSTNX)) BAILOUTXCMP();
      if (fewer(NSTNY)) BAILOUTYCMP();
      if (fewer(NSTNZ)) BAILOUTZCMP();
    } else if (NCX == 1 && NCY == 0) {
      NSTN = std::max(NSTNX, NSTNZ);
      if (fewer(NSTNX)) BAILOUTXCMP();
      if (fewer(NSTNZ)) BAILOUTZCMP();
    } else if (NCX == 0 && NCY == 1) {
      NSTN = std::max(NSTNY, NSTNZ);
      if (fewer(NSTNY)) BAILOUTYCMP();
      if (fewer(NSTNZ)) BAILOUTZCMP();
    } else {
      component_count_stop(">>>ERROR CheckComponentCount: neither NCX nor NCY are 1");
    }
  } else if (IMODE == 1) {
    if (NCX == 1 && NCY == 1) {
      component_count_stop(">>>ERROR CheckComponentCount: NCX and NCY are both 1");
    } else if (NCX == 1 && NCY == 0) {
      NSTN = NSTNX;
      if (NSTNX < 1) BAILOUTXCMPNODATA();
    } else if (NCX == 0 && NCY == 1) {
      NSTN = NSTNY;
      if (NSTNY < 1) BAILOUTYCMPNODATA();
    } else {
      component_count_stop(">>>ERROR CheckComponentCount: neither NCX nor NCY are 1");
    }
  } else {
    NSTN = NSTNZ;
    if (NSTNZ < 1) {
      component_count_stop(">>>ERROR CheckComponentCount: no Z component data found");
    }
  }
  // Every later stage works on stations 1..NSTN (the line direction reads the
  // first and the last receiver): a line needs at least one station.
  if (NSTN < 1) {
    component_count_stop(
        ">>>ERROR CheckComponentCount: no data records found for the components in use");
  }
}

void READINPUTDATA(std::istream& input, LineData& d, ErrorReport& report) {
  // 1. Outputs that only the data records fill.
  d.VX_DATA.fill(0.0f);
  d.VY_DATA.fill(0.0f);
  d.VZ_DATA.fill(0.0f);
  d.NCHNLX.fill(0);
  d.NCHNLY.fill(0);
  d.NCHNLZ.fill(0);
  d.TXCURRENT.fill(0.0);
  d.V_P.fill(0.0f);
  d.IERR = 0;

  InputLines lines(input);
  // 2.-4. Comment, parameter record and its checks.
  read_comment(lines, d);
  read_parameters(lines, d, report);

  // 5. Channel times and widths.
  d.TIMES_IN.fill(0.0f);
  d.CHW_IN.fill(0.0f);
  read_channel_line(lines, "channel times", d.TIMES_IN, d.par.NTIMMAX);
  read_channel_line(lines, "channel widths", d.CHW_IN, d.par.NTIMMAX);
  check_channel_times(d);

  // 6. Column header.
  read_column_header(lines, d.par.IMODE);

  // 7.-9. Data records.
  write_information_boxes(d);
  CutRecords cut;
  read_data_records(lines, d, report, cut);
  write_station_counts(d, cut);

  // 10. UTEM channel order.
  if (d.par.IMODE == 5) reorder_utem(d);

  // 11. The total-field mode uses one horizontal component besides Z.
  if (d.par.IMODE == 0) {
    if (d.par.NCX >= 1) {
      d.par.NCX = 1;
    } else if (d.par.NCY >= 1) {
      d.par.NCY = 1;
    } else {
      d.IERR = IERR_COMPONENT_PROBLEM;
      trap_error(report, IERR_COMPONENT_PROBLEM);
    }
  }

  // 12. Stations of the components in use.
  CHECKCOMPONENTCOUNT(d.par.IMODE, d.NSTN, d.NSTNX, d.NSTNY, d.NSTNZ, d.par.NCX, d.par.NCY);
  d.IERR = 0;
}

}  // namespace varn::frontend
