/*
 * Runs READINPUTDATA in process on fuzz bytes presented as an input stream, with std::cout,
 * std::cerr and std::cin swapped for a discarding buffer and an empty one for the span of the call
 * (QuietConsole). A CheckingReport records a malformed report and throws RunStopped on an error
 * code. run_reader_input resets the shared LineData, catches whatever leaves the reader, and only
 * for a reading that returned has accepted_line_problem check the line field by field. The first
 * problem found comes back as text; an empty text means every check held.
 */
#include "fuzz/reader_input.hpp"

#include <cmath>
#include <exception>
#include <iostream>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string_view>

#include "base/errorstringlist.hpp"
#include "base/vocabulary.hpp"
#include "frontend/shared/console.hpp"
#include "frontend/shared/errortrap.hpp"
#include "frontend/shared/line_data.hpp"
#include "frontend/shared/param_check.hpp"
#include "frontend/shared/read_input_data.hpp"

namespace varn::fuzz {
namespace {

using frontend::LineData;

// Swallows what is written to it.
class NullBuffer final : public std::streambuf {
 protected:
  // Returning not_eof(c) rather than EOF means a single-character write never reports failure, so
  // the stream never sets badbit.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  // Claims all n characters as written, so bulk writes succeed too.
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The console of one reading: output discarded, input empty.
class QuietConsole {
 public:
  // sink_ and empty_ are declared before out_, err_ and in_, so they are built before the
  // initializers install them; the previous buffers are saved for the destructor.
  QuietConsole()
      : out_(std::cout.rdbuf(&sink_)), err_(std::cerr.rdbuf(&sink_)), in_(std::cin.rdbuf(&empty_)) {}
  ~QuietConsole() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
    std::cin.rdbuf(in_);
    // Reading the empty std::cin sets eofbit or failbit; clearing the states keeps a stream state
    // from one reading out of the next and out of the harness.
    std::cin.clear();
    std::cout.clear();
    std::cerr.clear();
  }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;

 private:
  NullBuffer sink_;
  std::stringbuf empty_;
  std::streambuf* out_;
  std::streambuf* err_;
  std::streambuf* in_;
};

// An error report that checks what it is given: a coded error ends the
// reading as a report body does (a stop with status 1), a warning returns.
class CheckingReport final : public frontend::ErrorReport {
 public:
  // Code 0 returns unchecked. A code outside 1..99, or one whose table row begins with ten X
  // characters, counts as having no row; a later trap overwrites an earlier problem, so the last
  // malformed report wins.
  void trap(int IERR, std::string_view ERRORSTRING) override {
    if (IERR == 0) return;
    if (IERR < 0 || IERR > 99 || ERRORSTRINGLIST(IERR).substr(0, 10) == "XXXXXXXXXX") {
      problem = "a code without a row of the error table was reported: " + std::to_string(IERR);
    } else if (ERRORSTRING != ERRORSTRINGLIST(IERR)) {
      problem = "code " + std::to_string(IERR) + " was reported without its message";
    }
    // The throw comes whether or not a problem was recorded; it carries kExitError, which
    // run_reader_input takes as an ordinary end of the reading.
    if (is_error_code(IERR)) throw frontend::RunStopped{frontend::kExitError};
  }
  std::string problem;
};

// The else-if chain stops at the first scalar that fails, and only one item is reported per line.
std::string accepted_line_problem(const LineData& d) {
  const frontend::ControlParameters& p = d.par;
  // A start conductivity below 0 is a control of the total-field modes.
  const bool signed_start = is_halfspace_mode(p.IMODE);
  std::ostringstream s;
  if (d.IERR != 0) s << "IERR " << d.IERR << " on return";
  else if (d.NSTN < 1 || d.NSTN > MAX_STATIONS) s << "NSTN " << d.NSTN;
  else if (p.NTIMMAX < 1 || p.NTIMMAX > MAX_CHANNELS) s << "NTIMMAX " << p.NTIMMAX;
  else if (p.CUTOFF < 0.0f) s << "CUTOFF " << p.CUTOFF;
  else if (p.ITMAX > MAX_ITMAX) s << "ITMAX " << p.ITMAX;
  else if (p.NOPULS > MAX_NOPULS) s << "NOPULS " << p.NOPULS;
  else if (p.NOPULS < 1) s << "NOPULS " << p.NOPULS;
  else if (p.INST != 0 && p.INST != 1) s << "INST " << p.INST;
  else if (p.RXAREA == 0.0f || p.PERT == 0.0f) s << "RXAREA " << p.RXAREA << ", PERT " << p.PERT;
  else if (!(p.SIG_ST > 0.0f || (signed_start && p.SIG_ST < 0.0f))) s << "SIG_ST " << p.SIG_ST;
  else if (p.TXTURNS < 1 || p.RXTURNS < 1) s << "turns " << p.TXTURNS << ", " << p.RXTURNS;
  // The scalar checks run first so that the loops below index with NSTN and NTIMMAX inside the
  // array extents.
  if (!s.str().empty()) return s.str();
  int IERR = 0;
  frontend::CHECKPARAMCOMBINATIONS(p.IMODE, p.IDAT, p.ISURV, IERR);
  // IERR_QUASIB_REMINDER is let through as an accepted outcome; any other nonzero code is a
  // refused combination.
  if (IERR != 0 && IERR != frontend::IERR_QUASIB_REMINDER) {
    return "a combination the checks refuse: code " + std::to_string(IERR);
  }
  // Example: ROFF 2 gives a shift of 1, so a channel time of -0.5 passes (0.5 > 0) and -1 fails
  // (0); the negated form also fails a NaN time.
  const float TSHIFT = 0.5f * p.ROFF;
  for (int k = 1; k <= p.NTIMMAX; ++k) {
    if (!std::isfinite(d.TIMES_IN(k)) || !(d.TIMES_IN(k) + TSHIFT > 0.0f) ||
        !std::isfinite(d.CHW_IN(k))) {
      return "channel time or width " + std::to_string(k);
    }
  }
  for (int i = 1; i <= d.NSTN; ++i) {
    for (const auto* n : {&d.NCHNLX, &d.NCHNLY, &d.NCHNLZ}) {
      if ((*n)(i) < 0 || (*n)(i) > p.NTIMMAX) return "channel count at station " + std::to_string(i);
    }
    // Every channel slot up to MAX_CHANNELS is checked, not only the counted ones.
    for (int k = 1; k <= MAX_CHANNELS; ++k) {
      if (!std::isfinite(d.VX_DATA(i, k)) || !std::isfinite(d.VY_DATA(i, k)) ||
          !std::isfinite(d.VZ_DATA(i, k))) {
        return "a channel value that is not finite at station " + std::to_string(i);
      }
    }
    for (int v = 1; v <= N_LOOP_VERTICES; ++v) {
      if (!std::isfinite(d.TXX(i, v)) || !std::isfinite(d.TXY(i, v)) || !std::isfinite(d.TXZ(i, v))) {
        return "a loop vertex that is not finite at station " + std::to_string(i);
      }
    }
    if (!std::isfinite(d.RXX(i)) || !std::isfinite(d.RXY(i)) || !std::isfinite(d.RXZ(i))) {
      return "a receiver that is not finite at station " + std::to_string(i);
    }
  }
  return {};
}

}  // namespace

std::string run_reader_input(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  // One line storage for every input (about 10 MB): the reader sets all it
  // returns except the geometry of stations no record reaches, which is
  // cleared here so that no input sees another's.
  static const std::unique_ptr<LineData> storage = std::make_unique<LineData>();
  LineData* line = storage.get();
  line->par = {};
  line->HEADERCOMMENT.clear();
  line->NSTN = line->NSTNX = line->NSTNY = line->NSTNZ = 0;
  for (auto* a : {&line->TXX, &line->TXY, &line->TXZ}) a->fill(0.0f);
  for (auto* a : {&line->RXX, &line->RXY, &line->RXZ}) a->fill(0.0f);
  line->HTOT.fill(0.0);
  line->HSENSOR.fill(0.0);
  // The report is declared outside the console block so its problem can be read after the streams
  // are restored.
  CheckingReport report;
  bool returned = false;
  {
    // The inner block restores the streams before the line checks run; a return from a catch
    // clause restores them on the way out as well.
    QuietConsole console;
    try {
      frontend::READINPUTDATA(input, *line, report);
      returned = true;
    } catch (const frontend::RunStopped& s) {
      // With kExitError, returned stays false, so only the report's problem decides the outcome.
      if (s.exit_status != frontend::kExitError) {
        return "the reader stopped with exit status " + std::to_string(s.exit_status);
      }
    } catch (const std::exception& e) {
      return std::string("an exception left the reader: ") + e.what();
    } catch (...) {
      return "an exception left the reader";
    }
  }
  // A malformed report takes precedence over the line checks.
  if (!report.problem.empty()) return report.problem;
  // A stopped reading passes when its reports were well formed.
  return returned ? accepted_line_problem(*line) : std::string();
}

}  // namespace varn::fuzz
