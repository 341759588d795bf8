// The reader's checks of the channel times, the column header, the channel
// counts of the records and the component record counts.
#include "frontend/shared/input_checks.hpp"

#include <algorithm>
#include <cstdint>

#include "fortio/fortran_format.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace {

using fortio::ListWrite;

[[noreturn]] void component_count_stop(std::string_view text) {
  say(text);
  pause_and_stop();
}

}  // namespace

namespace reader {

namespace {

// Channels k - 1 and k of the times line are out of order (t: channel k's
// time + ROFF/2).
[[noreturn]] void channel_order_stop(const LineData& d, int k, bool late_first, float t) {
  const float t1 = d.TIMES_IN(k - 1);
  const float t2 = d.TIMES_IN(k);
  say_blank();
  say(kMessageRule);
  if (late_first) {
    say(">>>>> ERROR - UTEM channel times do not decrease on input file");
  } else {
    say(">>>>> ERROR - Channel times do not increase on input file");
  }
  say(ListWrite() << "      channel" << static_cast<std::int32_t>(k - 1) << ": time =" << t1
                  << " ms");
  say(ListWrite() << "      channel" << static_cast<std::int32_t>(k) << ": time =" << t2
                  << " ms");
  if (late_first) {
    say("      UTEM data list the late-time channel first (CH1):");
    say("      each channel time must be earlier than the one before it.");
  } else {
    say("      Each channel time must be later than the one before it.");
  }
  // Times in order in the file that the ramp shift makes equal.
  if (late_first ? t2 < t1 : t2 > t1) {
    say(ListWrite() << "      The two are equal after the ramp shift: time + ROFF/2 =" << t
                    << " ms");
  }
  say(kMessageRule);
  say_blank();
  say("Stopped on error - channel times");
  pause_and_stop();
}

}  // namespace

void check_channel_times(const LineData& d, const LinePlan& plan) {
  const float TSHIFT = 0.5f * d.par.ROFF;
  for (int k = 1; k <= d.par.NTIMMAX; ++k) {
    const float t = d.TIMES_IN(k) + TSHIFT;
    if (t > 0.0f) continue;
    say_blank();
    say(kMessageRule);
    say(">>>>> ERROR - Channel time not positive on input file");
    say(ListWrite() << "      channel" << static_cast<std::int32_t>(k)
                    << ": time + ROFF/2 =" << t << " ms");
    say("      Every channel time after the ramp must be above 0.");
    say(kMessageRule);
    say_blank();
    say("Stopped on error - channel times");
    pause_and_stop();
  }

  // A decay is sampled at strictly increasing times: a time that repeats or
  // goes back (two channels swapped, a "/" leaving the later times at 0.0)
  // makes a step of no or negative length in the decay and misplaces every
  // channel after it.  The order is checked on the times the processing sees (the file's
  // time + ROFF/2, in single precision), so two times that differ only below
  // the precision of that sum count as equal.  UTEM files list the late-time
  // channel first and are reversed after the records are read: there the
  // times must decrease along the line.
  const bool late_first = plan.utem;
  for (int k = 2; k <= d.par.NTIMMAX; ++k) {
    const float previous = d.TIMES_IN(k - 1) + TSHIFT;
    const float t = d.TIMES_IN(k) + TSHIFT;
    if (late_first ? t < previous : t > previous) continue;
    channel_order_stop(d, k, late_first, t);
  }
}

namespace {

// The block of a record whose channel count NCH does not suit NTIMMAX: what
// is wrong, where, why it matters, then the stop.
[[noreturn]] void channel_count_block(std::string_view what, int line_number, int NCH, int NTIMMAX,
                                      std::string_view why_1, std::string_view why_2,
                                      std::string_view stop_text) {
  say_blank();
  say(kMessageRule);
  say(std::string(">>>>> ERROR - ") + std::string(what));
  say(ListWrite() << "      input line" << static_cast<std::int32_t>(line_number)
                  << ": NCH =" << static_cast<std::int32_t>(NCH)
                  << ", NTIMMAX =" << static_cast<std::int32_t>(NTIMMAX));
  say(why_1);
  say(why_2);
  say(kMessageRule);
  say_blank();
  say(stop_text);
  pause_and_stop();
}

}  // namespace

[[noreturn]] void utem_channel_count_stop(int line_number, int NCH, int NTIMMAX) {
  channel_count_block("UTEM Z record with fewer channels than NTIMMAX", line_number, NCH, NTIMMAX,
                      "      UTEM channels are reversed against the channel times,",
                      "      which needs all NTIMMAX channels in every Z record.",
                      "Stopped on error - UTEM channel count");
}

[[noreturn]] void channel_count_stop(int line_number, int NCH, int NTIMMAX) {
  channel_count_block("Data record with more channels than NTIMMAX", line_number, NCH, NTIMMAX,
                      "      The times and widths lines give NTIMMAX channels;",
                      "      a channel beyond them has no time.",
                      "Stopped on error - channel count");
}

}  // namespace reader

void CHECKCOLUMHEADER(std::string_view HEADERNAME, std::string& HEADERLINE) {
  const std::string_view name = trim_right(HEADERNAME);
  HEADERLINE.erase(0, std::min(HEADERLINE.find_first_not_of(' '), HEADERLINE.size()));
  if (name.empty() || HEADERLINE.compare(0, name.size(), name) != 0) {
    say_blank();
    say(kMessageRule);
    say(">>>>> ERROR - Problem with column header on input file");
    say(ListWrite() << "      Header name: " << name);
    say("      may be missing,");
    say("      or it is out of order.");
    say(kMessageRule);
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
  switch (station_records(IMODE)) {
    case StationRecords::TotalField:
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
      break;
    case StationRecords::InLine:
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
      break;
    case StationRecords::Z:
      NSTN = NSTNZ;
      if (NSTNZ < 1) {
        component_count_stop(">>>ERROR CheckComponentCount: no Z component data found");
      }
      break;
  }
  // Every later stage works on stations 1..NSTN (the line direction reads the
  // first and the last receiver): a line needs at least one station.
  if (NSTN < 1) {
    component_count_stop(
        ">>>ERROR CheckComponentCount: no data records found for the components in use");
  }
}

}  // namespace varn::frontend
