// Checks and repairs of the control parameters.
#include "frontend/shared/param_check.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>

#include "base/errorstringlist.hpp"
#include "base/vocabulary.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_plan.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;

// A short list of control values, with as many entries as it is given.
struct Values {
  std::array<int, 4> value{};
  int count = 0;
  constexpr Values(std::initializer_list<int> list) {
    for (const int v : list) value[static_cast<std::size_t>(count++)] = v;
  }
  constexpr bool has(int v) const {
    for (int k = 0; k < count; ++k) {
      if (value[static_cast<std::size_t>(k)] == v) return true;
    }
    return false;
  }
};

// A combination that the codes accept but that the run refuses, because the
// processing has no model for it: a message block names the keyword, then
// pause and stop (no code, no report file).
enum class Unsupported {
  None,
  // The in-line component is modelled as the X component of dB/dt only:
  // in-line B-field data would be fitted with a model of another kind.
  InLineBField,
  // Quasi-B is modelled for a loop and a receiver apart; the quasi-B
  // estimator refuses coincident loops (error 21).
  QuasiBOfCoincidentLoops,
};

constexpr bool kReminder = true;  // the quasi-B reminder 93
constexpr bool kNoReminder = false;

// One supported data type of a processing mode (and of the mode checked as
// it), with the survey geometries accepted for it: the codes of a refusal,
// the reminder of a quasi-B run, and what the run does with a combination
// the codes accept.  Every refusal of a combination of IMODE, IDAT and ISURV
// comes from this table.  Rows of one mode share its IDAT code; rows of one
// mode and data type share their ISURV code.
struct Combination {
  Values imode;
  Values idat;
  Values isurv;
  int idat_code;   // IDAT not accepted by any row of this IMODE
  int isurv_code;  // ISURV not accepted for this IDAT
  bool quasi_b_reminder = false;  // quasi-B formed from dB/dt data (93)
  Unsupported unsupported = Unsupported::None;
};

constexpr Combination kCombinations[] = {
    {{0}, {-1}, {1, 2, 3}, 49, 50},
    {{0}, {-2}, {1, 2, 3}, 49, 51},
    {{0}, {-3}, {1, 2, 3}, 49, 52, kReminder},
    {{1}, {-1}, {1}, 46, 47},
    {{1}, {-2}, {1}, 46, 48, kNoReminder, Unsupported::InLineBField},
    {{2}, {-1}, {1, 2, 3, 4}, 41, 42},
    {{2}, {-2}, {1, 2, 3}, 41, 43},
    {{3}, {-2}, {1, 2, 3}, 35, 36},
    {{4}, {-2, -1}, {1}, 33, 34},
    {{5}, {2}, {1}, 31, 32},
    {{12, -12}, {-1}, {1}, 44, 45},
    {{20}, {-3}, {1, 2, 3}, 39, 40, kReminder},
    {{20}, {-3}, {4}, 39, 40, kReminder, Unsupported::QuasiBOfCoincidentLoops},
    {{22}, {-1}, {1, 2, 3}, 37, 38, kReminder},
    {{22}, {-1}, {4}, 37, 38, kReminder, Unsupported::QuasiBOfCoincidentLoops},
};

// The first row of IMODE and, with IDAT, the first row of the mode and data
// type and the row that accepts ISURV (nullptr where there is none).
struct TableLookup {
  const Combination* mode_row = nullptr;
  const Combination* data_type_row = nullptr;
  const Combination* accepted = nullptr;
};

constexpr TableLookup look_up(int IMODE, int IDAT, int ISURV) {
  TableLookup found;
  for (const Combination& c : kCombinations) {
    if (!c.imode.has(IMODE)) continue;
    if (found.mode_row == nullptr) found.mode_row = &c;
    if (!c.idat.has(IDAT)) continue;
    if (found.data_type_row == nullptr) found.data_type_row = &c;
    if (c.isurv.has(ISURV)) found.accepted = &c;
  }
  return found;
}

// The table speaks of the modes a line may select and of data types and
// survey geometries the processing defines, each mode and data type with one
// code, and each combination has at most one row.
constexpr bool table_is_consistent() {
  for (const Combination& c : kCombinations) {
    for (int m = 0; m < c.imode.count; ++m) {
      const int IMODE = c.imode.value[static_cast<std::size_t>(m)];
      if (!is_line_mode(IMODE)) return false;
      for (int d = 0; d < c.idat.count; ++d) {
        const int IDAT = c.idat.value[static_cast<std::size_t>(d)];
        if (!is_data_type(IDAT)) return false;
        const TableLookup t = look_up(IMODE, IDAT, 0);
        if (c.idat_code != t.mode_row->idat_code) return false;
        if (c.isurv_code != t.data_type_row->isurv_code) return false;
        for (int s = 0; s < c.isurv.count; ++s) {
          const int ISURV = c.isurv.value[static_cast<std::size_t>(s)];
          if (!is_survey_geometry(ISURV)) return false;
          int rows = 0;
          for (const Combination& other : kCombinations) {
            if (other.imode.has(IMODE) && other.idat.has(IDAT) && other.isurv.has(ISURV)) ++rows;
          }
          if (rows != 1) return false;
        }
      }
    }
  }
  return true;
}
static_assert(table_is_consistent());

// Every mode a line may select has its rows.
constexpr bool every_line_mode_has_a_row() {
  for (int IMODE = -100; IMODE <= 100; ++IMODE) {
    if (is_line_mode(IMODE) != (look_up(IMODE, 0, 0).mode_row != nullptr)) return false;
  }
  return true;
}
static_assert(every_line_mode_has_a_row());

// Reports `code` (0: nothing); an error ends the run.
void report_code(ErrorReport& report, int& IERR, int code) {
  IERR = code;
  if (is_error_code(code) || code < 0) trap_error(report, code);
  report.trap(code, ERRORSTRINGLIST(code));
}

constexpr std::string_view kHashes55 =
    "#######################################################";
constexpr std::string_view kHashes53 =
    "#####################################################";

// Uncoded stop for a parameter value that the processing cannot work with:
// the block names the keyword, what it must be, and the value read.
template <class T>
[[noreturn]] void invalid_parameter(std::string_view keyword, std::string_view requirement,
                                    T value) {
  say_blank();
  say(kMessageRule);
  say(">>>>> ERROR - Invalid parameter value on input file");
  say(ListWrite() << "      " << keyword << " must be " << requirement << "; read as" << value);
  say(kMessageRule);
  say_blank();
  say("Stopped on error - invalid parameter value");
  pause_and_stop();
}

// A value that would make the later arithmetic undefined (a division by a
// turn count, a line without channel times).
[[noreturn]] void invalid_parameter(std::string_view keyword, int value) {
  invalid_parameter(keyword, "1 or more", static_cast<std::int32_t>(value));
}

std::string with_mode(const ControlParameters& par) {
  return " with IMODE = " + std::to_string(par.IMODE);
}

[[noreturn]] void unsupported_inline_b_field() {
  say_blank();
  say(kMessageRule);
  say(">>>>> ERROR - IMODE = 1 with IDAT = -2 is not supported");
  say("      The in-line (X) component is modelled as dB/dt;");
  say("      in-line B-field data cannot be fitted.");
  say("      Use dB/dt data (IDAT = -1) with IMODE = 1.");
  say(kMessageRule);
  say_blank();
  say("Stopped on error - in-line B-field data");
  pause_and_stop();
}

// The refusal of a combination that the codes accept (`row`).
void refuse_unsupported(const Combination& row, const ControlParameters& par) {
  switch (row.unsupported) {
    case Unsupported::None:
      return;
    case Unsupported::InLineBField:
      unsupported_inline_b_field();
    case Unsupported::QuasiBOfCoincidentLoops:
      invalid_parameter("ISURV",
                        "1, 2 or 3" + with_mode(par) + " (no quasi-B of coincident loops)",
                        static_cast<std::int32_t>(par.ISURV));
  }
}

// Selectors with which a supported combination leaves the processing
// nothing it can do, so that the run could only end in an error after all
// its work: each is refused here with the keyword it hinges on.
void refuse_selectors_without_a_result(const ControlParameters& par, const LinePlan& plan) {
  // The in-line fits model the X component of dB/dt (the halfspace module
  // has an in-line model only for NCX 1 or -1); IMODE 1 reads it from the X
  // records, which NCX = 1 selects.  Any other NCX fits no channel (error 88).
  if (plan.source_mapping && par.NCX != 1 && par.NCX != -1) {
    invalid_parameter("NCX", "1 or -1" + with_mode(par) + " (the in-line component)",
                      static_cast<std::int32_t>(par.NCX));
  }
  if (plan.inline_data && par.NCX != 1) {
    invalid_parameter("NCX", "1" + with_mode(par) + " (the in-line X records)",
                      static_cast<std::int32_t>(par.NCX));
  }
  // IMODE 1 fits the in-line X component beside Z: a Y component has no
  // place in it, and any NCY but 0 would only fail the component count after
  // the whole file has been read.
  if (plan.inline_data && par.NCY != 0) {
    invalid_parameter("NCY", "0" + with_mode(par) + " (no Y component in the in-line fits)",
                      static_cast<std::int32_t>(par.NCY));
  }
  // The two-point difference data select each horizontal component with -1,
  // 0 or 1; the processing refuses any other selector (error 17).
  if (plan.infinitem) {
    if (par.NCX < -1 || par.NCX > 1) {
      invalid_parameter("NCX", "-1, 0 or 1" + with_mode(par),
                        static_cast<std::int32_t>(par.NCX));
    }
    if (par.NCY < -1 || par.NCY > 1) {
      invalid_parameter("NCY", "-1, 0 or 1" + with_mode(par),
                        static_cast<std::int32_t>(par.NCY));
    }
  }
  // The processing refuses a sharpening selector it does not define (error
  // 20), except in source mapping, where sharpening is switched off before
  // the processing.
  if (!plan.source_mapping && !is_sharpening_selector(par.ISHARP)) {
    invalid_parameter("SHARPEN", "1, 2 or 11 (or 0 for none)",
                      static_cast<std::int32_t>(par.ISHARP));
  }
}

// The fits start from the magnitude of SIG_ST, a conductivity (the record's
// values are finite: the reader refuses any other).  Where the halfspace
// module fits each station gate by gate (IMODE 0, 3, 4) its sign is a
// control: below 0 the gates are fitted from the latest to the earliest,
// every station starting afresh from |SIG_ST|.  The estimators of the other
// modes start from SIG_ST itself, which must then be above 0.
void check_start_conductivity(const ControlParameters& par) {
  if (par.SIG_ST > 0.0f) return;
  if (!is_halfspace_mode(par.IMODE)) {
    invalid_parameter("SIG_ST",
                      "above 0 (S/m)" + with_mode(par) + " (below 0 only with IMODE 0, 3 or 4)",
                      par.SIG_ST);
  }
  if (!(par.SIG_ST < 0.0f)) {
    invalid_parameter("SIG_ST",
                      "other than 0 (S/m)" + with_mode(par) +
                          " (below 0: the gates fitted from the latest)",
                      par.SIG_ST);
  }
}

}  // namespace

void CHECKPARAMCOMBINATIONS(int IMODE, int IDAT, int ISURV, int& IERR) {
  const TableLookup found = look_up(IMODE, IDAT, ISURV);
  if (found.mode_row == nullptr) {
    IERR = IERR_IMODE_NOT_RECOGNISED;
  } else if (found.data_type_row == nullptr) {
    IERR = found.mode_row->idat_code;
  } else if (found.accepted == nullptr) {
    IERR = found.data_type_row->isurv_code;
  } else if (found.accepted->quasi_b_reminder) {
    // Quasi-B formed from the data is meaningful only for dB/dt data.
    IERR = IERR_QUASIB_REMINDER;
  }
}

void DECIMALTOBINARYSTRING(int& DECIMALVALUE, std::string& BINARYSTRING) {
  std::fill(BINARYSTRING.begin(), BINARYSTRING.end(), ' ');
  // n = the number of binary digits: the smallest n with 2**n > value.
  int n = 0;
  while (n < 32 && (std::int64_t{1} << n) <= DECIMALVALUE) ++n;
  if (BINARYSTRING.size() < static_cast<std::size_t>(n)) BINARYSTRING.resize(n, ' ');
  std::size_t pos = 0;
  for (int k = n - 1; k >= 0; --k) {
    const std::int64_t r = DECIMALVALUE % (std::int64_t{1} << k);
    BINARYSTRING[pos++] = (DECIMALVALUE - r > 0) ? '1' : '0';
    DECIMALVALUE = static_cast<int>(r);
  }
}

void apply_num_split_limit(int& NUM_SPLIT) {
  if (NUM_SPLIT > MAX_NUM_SPLIT) {
    NUM_SPLIT = MAX_NUM_SPLIT;
    say(kHashes55);
    say(">>>>>INFO:");
    say("     NUM_SPLIT was too large.");
    say("     Reset to 10, the max value allowed.");
    say("     If you really want to use a larger value, even");
    say("     though it is not recommended, enter a negative.");
    say("     For example -20 will be processed as +20");
    say(kHashes55);
  } else if (NUM_SPLIT < 0 && NUM_SPLIT != NUM_SPLIT_UNDEFINED) {
    say(kHashes55);
    say(">>>>>WARNING:");
    say(ListWrite() << "     NUM_SPLIT was read as negative:"
                    << static_cast<std::int32_t>(NUM_SPLIT));
    say("     It will be made positive for this run.");
    say("     The maximum value normally allowed is 10.");
    say("     By using a negative value you have indicated that");
    say("     processing should proceed irrespective of the");
    say("     value of NUM_SPLIT, even if greater that 10.");
    say(kHashes55);
    // The most negative integer has no positive counterpart; it becomes the
    // largest one.
    NUM_SPLIT = NUM_SPLIT == std::numeric_limits<int>::min()
                    ? std::numeric_limits<int>::max()
                    : -NUM_SPLIT;
    if (NUM_SPLIT > MAX_NUM_SPLIT_FIT) {
      NUM_SPLIT = MAX_NUM_SPLIT_FIT;
      say(kHashes55);
      say(">>>>>INFO:");
      say("     NUM_SPLIT is larger than a sounding can hold.");
      say("     Reset to " + std::to_string(MAX_NUM_SPLIT_FIT) + ", the largest value with which");
      say("     the sublayers fit the 200 layers of a sounding.");
      say(kHashes55);
    }
  }
}

void apply_outputfmt_rule(ControlParameters& par) {
  if (par.OUTPUTFMT > MAX_OUTPUTFMT) {
    say_blank();
    say(">>>>> WARNING: Parameter file contains an \"OutputFmt\"");
    say(ListWrite() << ">>>>> value that exceeds maximum of"
                    << static_cast<std::int32_t>(MAX_OUTPUTFMT));
    say(">>>>> Program will output data to all formats.");
    say_blank();
    std::cout.flush();
    pause();
    par.OUTPUTFMT = MAX_OUTPUTFMT;
  } else if (par.OUTPUTFMT < 0) {
    par.OUTPUTFMT = MAX_OUTPUTFMT;
  }
  par.OUTPUTFMTFLAGS = {false, false, false};
  if (par.OUTPUTFMT == 0) return;  // only the always-written ".CDI" file
  std::string OUTPUTFMTBINARYSTRING(OUTPUTFMTBINARYSTRING_LEN, ' ');
  int value = par.OUTPUTFMT;
  DECIMALTOBINARYSTRING(value, OUTPUTFMTBINARYSTRING);
  // L: 1-based position of the last digit (the least significant bit).
  const auto L = static_cast<int>(OUTPUTFMTBINARYSTRING.find_last_not_of(' ')) + 1;
  const auto digit = [&](int pos) { return pos >= 1 && OUTPUTFMTBINARYSTRING[pos - 1] == '1'; };
  par.OUTPUTFMTFLAGS[0] = digit(L);
  par.OUTPUTFMTFLAGS[1] = digit(L - 1);
  par.OUTPUTFMTFLAGS[2] = digit(L - 2);
}

void check_parameters(ControlParameters& par, const LinePlan& plan, int& IERR,
                      ErrorReport& report) {
  // 1. Combination of mode, data type and survey geometry.
  IERR = 0;
  CHECKPARAMCOMBINATIONS(par.IMODE, par.IDAT, par.ISURV, IERR);
  const int combination = IERR;
  // 0: nothing; an error ends the run.  The quasi-B reminder waits until
  // the run is known to go on.
  if (combination != IERR_QUASIB_REMINDER) report_code(report, IERR, combination);
  IERR = 0;
  // The codes accept the combination (an error has ended the run): its row
  // says whether the processing can fit it.
  refuse_unsupported(*look_up(par.IMODE, par.IDAT, par.ISURV).accepted, par);
  refuse_selectors_without_a_result(par, plan);
  if (combination == IERR_QUASIB_REMINDER) report_code(report, IERR, combination);  // a warning
  IERR = 0;

  // 2. C-sharpening needs a number of splits.
  if (plan.needs_num_split) {
    if (par.NUM_SPLIT == NUM_SPLIT_UNDEFINED) {
      par.NUM_SPLIT = DEFAULT_NUM_SPLIT;
      say(kHashes53);
      say(">>>>>WARNING:");
      say("     NUM_SPLIT is required for C-sharpening but it");
      say("     is not defined on the input data file.");
      say("     It has been set to 8 for this run.");
      say("     You should really set your preferred value as a");
      say("     parameter in the input data file header record!");
      say(kHashes53);
      say_blank();
    } else if (par.NUM_SPLIT < 0) {
      report_code(report, IERR, IERR_NUM_SPLIT_UNDEFINED);
    }
  }

  // 3. Output files.
  apply_outputfmt_rule(par);

  // 4.-6. Limits of the channel count, data type and mode.
  if (par.NTIMMAX > MAX_CHANNELS) report_code(report, IERR, IERR_NTIMMAX_TOO_BIG);
  if (!is_data_type(par.IDAT)) report_code(report, IERR, IERR_IDAT_INVALID);
  if (!is_line_mode(par.IMODE)) report_code(report, IERR, IERR_IMODE_INVALID);

  // The line needs at least one channel time, and the turn counts divide the
  // receiver area and (for B-field data) the data and the noise level later.
  if (par.NTIMMAX < 1) invalid_parameter("NTIMMAX", par.NTIMMAX);
  if (par.TXTURNS < 1) invalid_parameter("TXTURNS", par.TXTURNS);
  if (par.RXTURNS < 1) invalid_parameter("RXTURNS", par.RXTURNS);

  // A noise level is a magnitude: a negative CUTOFF would keep every channel
  // of a decay, down to values of any size below zero.  The fits' iteration
  // and pulse counts are bounded so that a mistyped value cannot make a run
  // last for days.
  if (par.CUTOFF < 0.0f) invalid_parameter("CUTOFF", "0 or more (a noise level)", par.CUTOFF);
  if (par.ITMAX > MAX_ITMAX) {
    invalid_parameter("ITMAX", "at most " + std::to_string(MAX_ITMAX),
                      static_cast<std::int32_t>(par.ITMAX));
  }
  if (par.NOPULS > MAX_NOPULS) {
    invalid_parameter("NOPULS", "at most " + std::to_string(MAX_NOPULS),
                      static_cast<std::int32_t>(par.NOPULS));
  }
  IERR = 0;
}

void check_fit_controls(const ControlParameters& par) {
  if (par.NOPULS < 1) invalid_parameter("NOPULS", par.NOPULS);
  if (par.INST != 0 && par.INST != 1) {
    invalid_parameter("INST", "0 or 1", static_cast<std::int32_t>(par.INST));
  }
  if (par.RXAREA == 0.0f) invalid_parameter("RXAREA", "other than 0", par.RXAREA);
  if (par.PERT == 0.0f) invalid_parameter("PERT", "other than 0", par.PERT);
  check_start_conductivity(par);
}

}  // namespace varn::frontend
