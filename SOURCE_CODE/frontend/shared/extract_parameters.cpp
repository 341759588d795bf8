// Parser of the parameter record.
//
// Each keyword is searched for anywhere in the upper-cased record; its first
// occurrence decides.  The character right after the keyword separates it from
// its value (normally "=", but any character does); the value text runs from
// the next character to the first blank and is read as one free-format value
// of the keyword's type, so "NCX=1,NCY=0" gives both values.
#include "frontend/shared/extract_parameters.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <variant>

#include "fortio/fortran_format.hpp"
#include "frontend/shared/input_console.hpp"
#include "frontend/shared/line_plan.hpp"
#include "frontend/shared/param_check.hpp"
#include "frontend/shared/trim.hpp"

namespace varn::frontend {
namespace {

using fortio::ListRead;
using fortio::ListWrite;
using fortio::ReadStatus;

enum class Presence {
  Required,     // the run stops when it is absent
  Optional,     // absent: the default
  ForThePlan    // read (and required) when the line plan needs it; otherwise the default
};

using Field = std::variant<int ControlParameters::*, float ControlParameters::*>;

struct Keyword {
  std::string_view name;
  Field field;
  Presence presence;
  double default_value;       // Optional and ForThePlan
  bool LinePlan::*needed_by;  // ForThePlan: the plan's answer that needs the keyword
  int pad;                    // blanks after the keyword in its echo line
};

// In the order in which the keywords are processed and echoed.
constexpr Keyword kKeywords[] = {
    {"NTIMMAX", &ControlParameters::NTIMMAX, Presence::Required, 0, nullptr, 6},
    {"MAXARRAYCHAN", &ControlParameters::MAXARRAYCHAN, Presence::Optional, 0, nullptr, 1},
    {"OUTPUTFMT", &ControlParameters::OUTPUTFMT, Presence::Optional, 7, nullptr, 4},
    {"ISURV", &ControlParameters::ISURV, Presence::Required, 0, nullptr, 8},
    {"RXAREA", &ControlParameters::RXAREA, Presence::Required, 0, nullptr, 8},
    {"PCERR", &ControlParameters::PCERR, Presence::Required, 0, nullptr, 9},
    {"PERT", &ControlParameters::PERT, Presence::Required, 0, nullptr, 10},
    {"TOL", &ControlParameters::TOL, Presence::Required, 0, nullptr, 10},
    {"CUTOFF", &ControlParameters::CUTOFF, Presence::Required, 0, nullptr, 7},
    {"ITMAX", &ControlParameters::ITMAX, Presence::Required, 0, nullptr, 8},
    {"SIG_ST", &ControlParameters::SIG_ST, Presence::Required, 0, nullptr, 8},
    {"MINDELTA", &ControlParameters::MINDELTA, Presence::Required, 0, nullptr, 6},
    {"INST", &ControlParameters::INST, Presence::Required, 0, nullptr, 9},
    {"NOPULS", &ControlParameters::NOPULS, Presence::Required, 0, nullptr, 7},
    {"OFFTIM", &ControlParameters::OFFTIM, Presence::Required, 0, nullptr, 8},
    {"SHARPEN", &ControlParameters::ISHARP, Presence::Required, 0, nullptr, 6},
    {"NUM_SPLIT", &ControlParameters::NUM_SPLIT, Presence::Optional,
     NUM_SPLIT_UNDEFINED, nullptr, 4},
    {"IDAT", &ControlParameters::IDAT, Presence::Required, 0, nullptr, 9},
    {"IMODE", &ControlParameters::IMODE, Presence::Required, 0, nullptr, 8},
    {"IEDIT", &ControlParameters::IEDIT, Presence::Required, 0, nullptr, 8},
    {"RON", &ControlParameters::RON, Presence::Required, 0, nullptr, 10},
    {"ROFF", &ControlParameters::ROFF, Presence::Required, 0, nullptr, 9},
    {"TXTURNS", &ControlParameters::TXTURNS, Presence::Required, 0, nullptr, 6},
    {"RXTURNS", &ControlParameters::RXTURNS, Presence::Required, 0, nullptr, 6},
    {"NCX", &ControlParameters::NCX, Presence::Required, 0, nullptr, 10},
    {"NCY", &ControlParameters::NCY, Presence::Required, 0, nullptr, 10},
    {"DEC", &ControlParameters::DEC, Presence::ForThePlan, NO_FIELD_VALUE,
     &LinePlan::ambient_field, 10},
    {"INC", &ControlParameters::INC, Presence::ForThePlan, NO_FIELD_VALUE,
     &LinePlan::ambient_field, 10},
    {"AMB", &ControlParameters::AMB, Presence::ForThePlan, NO_FIELD_VALUE,
     &LinePlan::ambient_field, 10},
    {"DEPTHRL", &ControlParameters::DEPTHRL, Presence::Optional, 0, nullptr, 6},
    {"XOFF", &ControlParameters::XOFF, Presence::ForThePlan, 0, &LinePlan::infinitem, 9},
    {"YOFF", &ControlParameters::YOFF, Presence::ForThePlan, 0, &LinePlan::infinitem, 9},
};

constexpr std::size_t position(std::string_view name) {
  std::size_t i = 0;
  while (i < std::size(kKeywords) && kKeywords[i].name != name) ++i;
  return i;
}

constexpr std::size_t first_for_the_plan() {
  std::size_t i = 0;
  while (i < std::size(kKeywords) && kKeywords[i].presence != Presence::ForThePlan) ++i;
  return i;
}

// Index in kKeywords of the first keyword that needs the line plan: the plan
// is made when the extraction reaches it.  It is made from ISURV, SHARPEN,
// IDAT and IMODE (plan_for), which come before: from there on the extraction
// reads only keywords the plan is not made from, so the plan it makes is the
// plan of the whole record.
constexpr std::size_t kFirstKeywordNeedingPlan = first_for_the_plan();
static_assert(kFirstKeywordNeedingPlan < std::size(kKeywords));
static_assert(std::max({position("ISURV"), position("SHARPEN"), position("IDAT"),
                        position("IMODE")}) < kFirstKeywordNeedingPlan);

constexpr int kParameterLine = 3;

void set_default(ControlParameters& par, const Keyword& kw) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(par.*member)>;
        par.*member = static_cast<T>(kw.default_value);
      },
      kw.field);
}

// The value text of a keyword found at `at`: from the character after the
// separator to the first blank (empty when that character is a blank or the
// record ends first).
std::string_view value_text(std::string_view record, std::size_t at,
                            std::size_t keyword_length) {
  const std::size_t start = at + keyword_length + 1;
  if (start >= record.size()) return {};
  const std::size_t end = record.find(' ', start);
  return record.substr(start, end == std::string_view::npos ? end : end - start);
}

template <class T>
void read_value(std::string_view text, const Keyword& kw, T& value) {
  ListRead in(text);
  T v = value;
  const ReadStatus status = in.next(v);
  bool finite = true;
  if constexpr (std::is_floating_point_v<T>) finite = std::isfinite(v);
  // A comma where the value should start is an empty value: the read would
  // leave the keyword at its previous value instead of the one the user meant.
  if (status == ReadStatus::Failed || in.null_value() || !finite) {
    const std::string expected =
        std::string(std::is_floating_point_v<T> ? "a real" : "an integer") +
        " value for keyword " + std::string(kw.name) +
        ", written right after its separator (e.g. " + std::string(kw.name) + "=" +
        (std::is_floating_point_v<T> ? "1.5" : "2") + ")";
    std::string found;
    if (text.empty()) {
      found = "a blank (or the end of the line) where the value should start";
    } else if (in.null_value()) {
      found = "a comma where the value should start";
    } else {
      found = found_at(text, 0);
      if (!finite) found += " (not a finite number)";
      if constexpr (std::is_floating_point_v<T>) {
        if (in.out_of_range()) found += out_of_range_note<T>();
      }
    }
    read_failure(kParameterLine, "parameter record", expected, found);
  }
  value = v;  // unchanged when a "/" ended the read
}

void echo(const ControlParameters& par, const Keyword& kw) {
  const std::string label = std::string(kw.name) + std::string(kw.pad, ' ');
  std::visit(
      [&](auto member) {
        say(ListWrite() << label << par.*member);
      },
      kw.field);
}

}  // namespace

void TOUPPERCASE(std::string& STRING) {
  for (char& c : STRING) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void KEYWORDMISSINGERROR(std::string_view KEYWORD) {
  const std::string_view dashes = "-------------------------------------------";
  const std::string_view name = trim_right(KEYWORD);
  say_blank();
  say(dashes);
  say(">>>>> ERROR - Missing keyword on input file");
  say(ListWrite() << "      Cannot find " << name);
  say(dashes);
  say_blank();
  say("Stopped on error - missing keyword");
  pause_and_stop();
}

LinePlan EXTRACTPARAMETERS(std::string& PARAMRECORD, ControlParameters& par,
                           FortranView1<float> MINDELTA) {
  // The record ends with one blank after its last non-blank character, so
  // every value text is ended by a blank.
  PARAMRECORD.resize(trim_right(PARAMRECORD).size());
  PARAMRECORD += ' ';
  TOUPPERCASE(PARAMRECORD);
  say_blank();

  std::optional<LinePlan> plan;
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
    const Keyword& kw = kKeywords[i];
    if (i == kFirstKeywordNeedingPlan) plan = plan_for(par);
    if (kw.presence == Presence::ForThePlan && !((*plan).*kw.needed_by)) {
      set_default(par, kw);
      continue;
    }
    const std::size_t at = PARAMRECORD.find(kw.name);
    if (at == std::string::npos) {
      if (kw.presence != Presence::Optional) KEYWORDMISSINGERROR(kw.name);
      set_default(par, kw);
      if (kw.name != "NUM_SPLIT") echo(par, kw);  // NUM_SPLIT is echoed only when given
      continue;
    }
    const std::string_view text = value_text(PARAMRECORD, at, kw.name.size());
    std::visit([&](auto member) { read_value(text, kw, par.*member); }, kw.field);
    echo(par, kw);
    if (kw.name == "MINDELTA") MINDELTA.fill(par.MINDELTA);
    if (kw.name == "NUM_SPLIT") apply_num_split_limit(par.NUM_SPLIT);
  }
  return *plan;
}

}  // namespace varn::frontend
