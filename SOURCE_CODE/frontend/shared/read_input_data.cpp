// Reader of the input file.
//
// The reader runs as a flat sequence of stages: comment, parameter record and
// checks, channel times and widths, column header, data records, the UTEM
// reordering, the component rules.  It stops the run at the first error; the
// only repairs (parameter defaults) are announced on the console.
//
// The stages of the header lines are here; the data records and the UTEM
// order are in read_data_records.cpp, the checks that end the run in
// input_checks.cpp, the line and value reading in input_lines.cpp.
#include "frontend/shared/read_input_data.hpp"

#include <algorithm>
#include <string>

#include "base/errorstringlist.hpp"
#include "fortio/fortran_format.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/extract_parameters.hpp"
#include "frontend/shared/input_checks.hpp"
#include "frontend/shared/input_lines.hpp"
#include "frontend/shared/input_records.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/param_check.hpp"
#include "frontend/shared/text_input.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace {

using fortio::ListRead;
using fortio::ListWrite;
using namespace reader;

inline constexpr int IERR_COMPONENT_PROBLEM = 17;

// ---------------------------------------------------------------------------
// Header lines.

void read_comment(InputLines& lines, LineData& d) {
  std::string comment;
  lines.require(comment, "comment line");
  // HEADERCOMMENT is a text of REC_LEN characters; a comment holds no values,
  // so a longer one loses only its tail.
  if (comment.size() > static_cast<std::size_t>(REC_LEN)) comment.resize(REC_LEN);
  d.HEADERCOMMENT = comment;
  say(ListWrite() << "Comment    " << trim_right(comment));
}

// Returns the line plan of the record as read; the checks repair none of the
// controls it is made from.
LinePlan read_parameters(InputLines& lines, LineData& d, ErrorReport& report) {
  std::string line;
  lines.require(line, "second header line");
  lines.require(line, "parameter record");
  const LinePlan plan = EXTRACTPARAMETERS(line, d.par, d.MINDELTA.view());
  check_parameters(d.par, plan, d.IERR, report);
  check_fit_controls(d.par);
  return plan;
}

// Channel times (line 4) or widths (line 5): NTIMMAX values after the first
// "=" of the line (from its first character when it holds none).
void read_channel_line(InputLines& lines, std::string_view kind,
                       FortranArray1<float, MAX_CHANNELS>& values, int NTIMMAX) {
  std::string line;
  lines.require(line, kind);
  const std::size_t eq = line.find('=');
  const std::size_t start = eq == std::string::npos ? 0 : eq + 1;
  const std::string_view text = std::string_view(line).substr(start);
  ListRead in(text);
  const Where where{lines.number(), kind, start};
  for (int k = 1; k <= NTIMMAX; ++k) {
    read_number(in, text, values(k), where, [&] {
      return "value " + std::to_string(k) + " of the NTIMMAX = " +
             std::to_string(NTIMMAX) + " values after the \"=\" (a real number, ms)";
    });
  }
}

void read_column_header(InputLines& lines, const LinePlan& plan) {
  std::string header;
  lines.require(header, "column header");
  TOUPPERCASE(header);
  REPLACECHARACTER(header, '\t', ' ');
  REPLACECHARACTER(header, ',', ' ');
  constexpr std::string_view kNames[] = {"LV1X", "LV2X", "LV3X", "LV4X", "LV1Y", "LV2Y",
                                         "LV3Y", "LV4Y", "LV1Z", "LV2Z", "LV3Z", "LV4Z",
                                         "RXX",  "RXY",  "RXZ",  "CMP",  "NCH"};
  for (std::string_view name : kNames) CHECKCOLUMHEADER(name, header);
  switch (plan.record_fields) {
    case RecordFields::SamsonCurrent:
      CHECKCOLUMHEADER("TXI", header);
      CHECKCOLUMHEADER("V_P", header);
      break;
    case RecordFields::UtemFields:
      CHECKCOLUMHEADER("HTOTAL", header);
      CHECKCOLUMHEADER("HSENSOR", header);
      break;
    case RecordFields::None:
      break;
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

}  // namespace

// ---------------------------------------------------------------------------

void REPLACECHARACTER(std::string& STRING, char CHAROLD, char CHARNEW) {
  if (CHAROLD == CHARNEW) return;
  std::replace(STRING.begin(), STRING.end(), CHAROLD, CHARNEW);
}

LinePlan READINPUTDATA(std::istream& input, LineData& d, ErrorReport& report) {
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
  const LinePlan plan = read_parameters(lines, d, report);

  // 5. Channel times and widths.
  d.TIMES_IN.fill(0.0f);
  d.CHW_IN.fill(0.0f);
  read_channel_line(lines, "channel times", d.TIMES_IN, d.par.NTIMMAX);
  read_channel_line(lines, "channel widths", d.CHW_IN, d.par.NTIMMAX);
  check_channel_times(d, plan);

  // 6. Column header.
  read_column_header(lines, plan);

  // 7.-9. Data records.
  write_information_boxes(d);
  read_data_records(lines, d, plan, report);
  write_station_counts(d);

  // 10. UTEM channel order.
  if (plan.utem) reorder_utem(d);

  // 11. The total-field mode uses one horizontal component besides Z.
  if (plan.stations == StationRecords::TotalField) {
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
  return plan;
}

}  // namespace varn::frontend
